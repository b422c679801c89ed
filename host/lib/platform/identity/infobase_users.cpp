#include "platform/identity/infobase_users.h"

#include "bsl/stdlib/args.h"
#include "platform/identity/uuid_object.h"

namespace bsl::identity {
namespace {

// The namespace of derived user identifiers: ours, so that they collide with
// no one else's name-based identifiers.
const Uuid& derivedNamespace() {
    static const Uuid ns = *Uuid::parse("5b0e3c6a-41d2-4f8e-9a7c-2d61e8b4f035");
    return ns;
}

// ПользовательИнформационнойБазы: read-only here, since no script of ours
// changes users.
class InfobaseUserObject : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ПользовательИнформационнойБазы", "InfoBaseUser");
        static bool described = [] {
            using U = InfobaseUserObject;
            c.property<U>("Имя", "Name", [](U& o) { return str(o.user.name); })
                .property<U>("ПолноеИмя", "FullName", [](U& o) { return str(o.user.fullName); })
                .property<U>("УникальныйИдентификатор", "UUID",
                             [](U& o) { return UuidObject::make(o.user.id); });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    static Value make(InfobaseUser user) {
        auto o = std::make_shared<InfobaseUserObject>();
        o->user = std::move(user);
        return Value::object(std::move(o));
    }

    InfobaseUser user;
};

class InfobaseUsersManager : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("МенеджерПользователейИнформационнойБазы", "InfoBaseUsersManager");
        static bool described = [] {
            using M = InfobaseUsersManager;
            c.function<M>("ТекущийПользователь", "CurrentUser", 0, 0, [](M& m, Interpreter&, Args) {
                 return InfobaseUserObject::make(m.current);
             }).function<M>("НайтиПоИмени", "FindByName", 1, 1, [](M& m, Interpreter&, Args a) {
                return m.findByName(strArg(a, 0));
            });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    Value findByName(const Str& name) const {
        if (!name.empty() && foldName(name) == foldName(current.name))
            return InfobaseUserObject::make(current);
        if (ib && !name.empty())
            if (auto u = infobase::findUser(ib->database(), name))
                return InfobaseUserObject::make(*u);
        return Value();
    }

    InfobaseUser current;
    std::shared_ptr<infobase::Infobase> ib;
};

} // namespace

Uuid derivedUserId(const Str& configuration, const Str& user) {
    // User names are matched without regard to case, so the identifier is too.
    return Uuid::fromName(derivedNamespace(),
                          toUtf8(configuration) + "\n" + toUtf8(foldName(user)));
}

InfobaseUser sessionUser(infobase::Infobase* ib, const Str& name, NewUserIdentity identity) {
    if (name.empty()) return {};
    if (ib)
        if (auto listed = infobase::findUser(ib->database(), name)) return *listed;
    InfobaseUser u{name, name, {}};
    if (!ib) {
        u.id = derivedUserId({}, name);
    } else if (identity == NewUserIdentity::Derived) {
        u.id = derivedUserId(ib->configuration().name, name);
    } else {
        u.id = Uuid::random();
        infobase::addUser(ib->database(), u);
    }
    return u;
}

void registerInfobaseUsers(Interpreter& in, InfobaseUser current,
                           std::shared_ptr<infobase::Infobase> ib) {
    registerUuid(in);
    auto manager = std::make_shared<InfobaseUsersManager>();
    manager->current = std::move(current);
    manager->ib = std::move(ib);
    Value value = Value::object(manager);
    in.globals().addProperty(GlobalProperty{u("ПользователиИнформационнойБазы"), u("InfoBaseUsers"),
                                            [value](Interpreter&) { return value; }});
}

} // namespace bsl::identity
