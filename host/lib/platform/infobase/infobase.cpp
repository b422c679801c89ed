#include "platform/infobase/infobase.h"

#include <cstdio>

#include "bsl/core/conversions.h"
#include "bsl/core/errors.h"
#include "bsl/core/object.h"
#include "platform/infobase/description.h"
#include "platform/infobase/storage.h"

namespace bsl::infobase {

std::shared_ptr<Infobase> Infobase::open(const std::string& path) {
    std::unique_ptr<Database> db = openSqlite(path, /*create*/ false);
    Configuration config = parseConfiguration(readMetadataText(*db));
    return std::make_shared<Infobase>(std::move(db), std::move(config));
}

Infobase::Infobase(std::unique_ptr<Database> db, Configuration config)
    : db_(std::move(db)), config_(std::move(config)) {}

Infobase::~Infobase() = default;

SqlValue toSql(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
        return std::monostate{};
    case Value::Kind::Boolean:
        return int64_t(v.asBoolean() ? 1 : 0);
    case Value::Kind::Number:
        if (auto i = v.asNumber().toInt64()) return *i;
        return v.asNumber().toDouble();
    case Value::Kind::String:
        return toUtf8(v.asString());
    case Value::Kind::Date:
        return v.asDate().seconds();
    case Value::Kind::Type:
        break;
    case Value::Kind::Object:
        if (auto id = referenceId(v)) return *id;
        break;
    }
    raise(u("Недопустимое значение параметра запроса (") + v.type().nameRu + U")");
}

namespace {

Decimal numberFromSql(const SqlValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return Decimal(*i);
    if (auto* d = std::get_if<double>(&v)) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        if (auto parsed = Decimal::parse(buffer)) return *parsed;
        return Decimal(0);
    }
    if (auto* s = std::get_if<std::string>(&v))
        if (auto parsed = Decimal::parse(*s)) return *parsed;
    return Decimal(0);
}

Str textFromSql(const SqlValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return fromUtf8(*s);
    if (auto* i = std::get_if<int64_t>(&v)) return fromUtf8(std::to_string(*i));
    return presentation(Value::number(numberFromSql(v)));
}

int64_t integerFromSql(const SqlValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
    return 0;
}

} // namespace

Value fromSql(Infobase& ib, const SqlValue& v, const TypeDescription& type) {
    if (std::holds_alternative<std::monostate>(v) || type.types.empty()) return Value::null();
    if (type.isReference()) return ib.reference(integerFromSql(v));
    switch (type.types.front().kind) {
    case FieldType::Kind::String:
        return Value::string(textFromSql(v));
    case FieldType::Kind::Number:
        return Value::number(numberFromSql(v));
    case FieldType::Kind::Date:
        return Value::date(DateTime(integerFromSql(v)));
    case FieldType::Kind::Boolean:
        return Value::boolean(integerFromSql(v) != 0);
    default:
        return Value::null();
    }
}

} // namespace bsl::infobase
