// A value of the built-in language: Неопределено, Null, Булево, Число, Строка,
// Дата, Тип or a reference to an object.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "bsl/core/date_time.h"
#include "bsl/core/decimal.h"
#include "bsl/core/text.h"

namespace bsl {

class Object;
using ObjectRef = std::shared_ptr<Object>;

// A type of the language; compared by identity.
struct TypeInfo {
    Str nameRu;
    Str nameEn;
};

namespace types {
extern const TypeInfo Undefined, Null, Boolean, Number, String, Date, Type;
}

struct NullValue {
    bool operator==(const NullValue&) const = default;
};

class Value {
public:
    enum class Kind : uint8_t { Undefined, Null, Boolean, Number, String, Date, Type, Object };

    Value() = default;
    static Value null() { return Value(Storage(NullValue{})); }
    static Value boolean(bool b) { return Value(Storage(b)); }
    static Value number(Decimal d) { return Value(Storage(std::move(d))); }
    static Value number(int64_t n) { return Value(Storage(Decimal(n))); }
    static Value string(Str s) { return Value(Storage(std::make_shared<Str>(std::move(s)))); }
    static Value date(DateTime d) { return Value(Storage(d)); }
    static Value type(const TypeInfo& t) { return Value(Storage(&t)); }
    static Value object(ObjectRef o) { return o ? Value(Storage(std::move(o))) : Value(); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isUndefined() const { return kind() == Kind::Undefined; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isType() const { return kind() == Kind::Type; }
    bool isObject() const { return kind() == Kind::Object; }

    bool asBoolean() const { return std::get<bool>(v_); }
    const Decimal& asNumber() const { return std::get<Decimal>(v_); }
    const Str& asString() const { return *std::get<std::shared_ptr<Str>>(v_); }
    DateTime asDate() const { return std::get<DateTime>(v_); }
    const TypeInfo& asType() const { return *std::get<const TypeInfo*>(v_); }
    const ObjectRef& asObject() const { return std::get<ObjectRef>(v_); }

    // Appends to a string this value alone holds, without copying it; false
    // when the text is shared and a new string has to be made.
    bool appendInPlace(StrView tail);

    const TypeInfo& type() const;

private:
    using Storage = std::variant<std::monostate, NullValue, bool, Decimal, std::shared_ptr<Str>,
                                 DateTime, const TypeInfo*, ObjectRef>;
    explicit Value(Storage s) : v_(std::move(s)) {}
    Storage v_;
};

} // namespace bsl
