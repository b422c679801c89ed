#include "platform/identity/uuid_object.h"

#include "bsl/stdlib/args.h"

namespace bsl::identity {

const ClassInfo& UuidObject::cls() {
    static ClassInfo c("УникальныйИдентификатор", "UUID");
    return c;
}

bool UuidObject::sameAs(const Object& other) const {
    auto* o = dynamic_cast<const UuidObject*>(&other);
    return o && o->id == id;
}

size_t UuidObject::identityHash() const {
    size_t h = 0;
    for (uint8_t b : id.bytes)
        h = h * 131 + b;
    return h;
}

Str UuidObject::presentation() const {
    return fromUtf8(id.text());
}

Value UuidObject::make(const Uuid& id) {
    auto o = std::make_shared<UuidObject>();
    o->id = id;
    return Value::object(std::move(o));
}

std::optional<Uuid> uuidOf(const Value& v) {
    if (!v.isObject()) return std::nullopt;
    auto* o = dynamic_cast<UuidObject*>(v.asObject().get());
    if (!o) return std::nullopt;
    return o->id;
}

void registerUuid(Interpreter& in) {
    in.globals().addType(UuidObject::cls().type(), [](Interpreter&, Args a) {
        if (a.size() > 1) raise("Слишком много фактических параметров");
        if (!given(a, 0)) return UuidObject::make(Uuid::random());
        if (!a[0].isString()) badArgument(0);
        auto id = Uuid::parse(toUtf8(a[0].asString()));
        if (!id) raise("Недопустимое значение параметра номер '1'");
        return UuidObject::make(*id);
    });
}

} // namespace bsl::identity
