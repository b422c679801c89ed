#include "platform/forms/typed_value.h"

#include "bsl/core/conversions.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/infobase.h"

namespace bsl::forms {

namespace {

enum class Kind {
    String,
    Number,
    Boolean,
    Date,
    CatalogRef,
    EnumRef,
    ValueTable,
    ValueList,
    Other
};

Kind kindOf(const std::string& t) {
    if (t == "xs:string") return Kind::String;
    if (t == "xs:decimal") return Kind::Number;
    if (t == "xs:boolean") return Kind::Boolean;
    if (t == "xs:dateTime") return Kind::Date;
    if (t.rfind("cfg:CatalogRef.", 0) == 0) return Kind::CatalogRef;
    if (t.rfind("cfg:EnumRef.", 0) == 0) return Kind::EnumRef;
    if (t == "v8:ValueTable") return Kind::ValueTable;
    if (t == "v8:ValueListType") return Kind::ValueList;
    return Kind::Other;
}

Str targetOf(const std::string& t) {
    return fromUtf8(t.substr(t.find('.') + 1));
}

Value emptyReference(Interpreter& in, Kind kind, const Str& target) {
    auto* ib = in.services().find<infobase::Infobase>();
    if (!ib) return {};
    const auto& config = ib->configuration();
    if (kind == Kind::CatalogRef) {
        if (const auto* c = config.findCatalog(target))
            return ib->reference(infobase::makeRefId(c->typeCode, 0));
    } else if (const auto* e = config.findEnumeration(target)) {
        return ib->reference(infobase::makeRefId(e->typeCode, 0));
    }
    return {};
}

// The type name a reference value carries: "СправочникСсылка.<Имя>".
bool referenceOf(const Value& v, Kind kind, const Str& target) {
    if (!v.isObject()) return false;
    Str expected =
        (kind == Kind::CatalogRef ? u("СправочникСсылка.") : u("ПеречислениеСсылка.")) + target;
    return sameName(v.type().nameRu, expected);
}

Decimal powerOfTen(int n) {
    Decimal d(1);
    for (int i = 0; i < n; ++i)
        d = d * Decimal(10);
    return d;
}

Value limitNumber(const processing::TypeDescription& t, Decimal d) {
    d = d.round(t.fractionDigits);
    if (t.nonNegative && d.isNegative()) return Value::number(Decimal(0));
    if (t.digits > 0) {
        // The largest value the digits hold: 99...9.9...9.
        Decimal largest = powerOfTen(t.digits - t.fractionDigits) -
                          Decimal(1).divide(powerOfTen(t.fractionDigits));
        if (largest < d) return Value::number(largest);
        if (d < -largest) return Value::number(-largest);
    }
    return Value::number(d);
}

Value adjustTo(Interpreter& in, const processing::TypeDescription& t, const std::string& name,
               const Value& v) {
    switch (kindOf(name)) {
    case Kind::String: {
        Str s = v.isString() ? v.asString() : (v.isUndefined() ? Str() : bsl::presentation(v));
        if (t.stringLength > 0 && s.size() > static_cast<size_t>(t.stringLength))
            s.resize(static_cast<size_t>(t.stringLength));
        if (t.fixedLength && t.stringLength > 0)
            s.resize(static_cast<size_t>(t.stringLength), U' ');
        return Value::string(std::move(s));
    }
    case Kind::Number:
        if (v.isNumber()) return limitNumber(t, v.asNumber());
        if (v.isBoolean()) return limitNumber(t, Decimal(v.asBoolean() ? 1 : 0));
        if (v.isString()) {
            try {
                return limitNumber(t, toNumber(v));
            } catch (const ScriptError&) {
                return Value::number(Decimal(0));
            }
        }
        return Value::number(Decimal(0));
    case Kind::Boolean:
        if (v.isBoolean()) return v;
        if (v.isNumber()) return Value::boolean(!v.asNumber().isZero());
        return Value::boolean(false);
    case Kind::Date:
        if (v.isDate()) return v;
        return Value::date(DateTime());
    case Kind::CatalogRef:
    case Kind::EnumRef: {
        Kind k = kindOf(name);
        Str target = targetOf(name);
        if (referenceOf(v, k, target)) return v;
        return emptyReference(in, k, target);
    }
    case Kind::ValueTable:
    case Kind::ValueList:
    case Kind::Other:
        return v;
    }
    return v;
}

bool holds(const Value& v, const std::string& name) {
    switch (kindOf(name)) {
    case Kind::String:
        return v.isString();
    case Kind::Number:
        return v.isNumber();
    case Kind::Boolean:
        return v.isBoolean();
    case Kind::Date:
        return v.isDate();
    case Kind::CatalogRef:
        return referenceOf(v, Kind::CatalogRef, targetOf(name));
    case Kind::EnumRef:
        return referenceOf(v, Kind::EnumRef, targetOf(name));
    case Kind::ValueTable:
        return v.isObject() && &v.type() == &ValueTableObject::cls().type();
    case Kind::ValueList:
        return v.isObject() && &v.type() == &ValueListObject::cls().type();
    case Kind::Other:
        return true;
    }
    return false;
}

} // namespace

Value defaultValue(Interpreter& in, const processing::TypeDescription& type) {
    if (type.types.size() != 1) return {};
    const std::string& name = type.types.front();
    switch (kindOf(name)) {
    case Kind::String:
        return Value::string(type.fixedLength ? Str(static_cast<size_t>(type.stringLength), U' ')
                                              : Str());
    case Kind::Number:
        return Value::number(Decimal(0));
    case Kind::Boolean:
        return Value::boolean(false);
    case Kind::Date:
        return Value::date(DateTime());
    case Kind::CatalogRef:
    case Kind::EnumRef:
        return emptyReference(in, kindOf(name), targetOf(name));
    case Kind::ValueTable:
        return makeValueTable();
    case Kind::ValueList:
        return Value::object(std::make_shared<ValueListObject>());
    case Kind::Other:
        return {};
    }
    return {};
}

Value adjustValue(Interpreter& in, const processing::TypeDescription& type, const Value& v) {
    if (type.types.empty()) return v;
    if (type.types.size() == 1) return adjustTo(in, type, type.types.front(), v);
    // A composite type keeps a value of any type it lists (a string or a
    // number still within its qualifiers), and Неопределено.
    if (v.isUndefined()) return v;
    for (const std::string& name : type.types)
        if (holds(v, name)) return adjustTo(in, type, name, v);
    return {};
}

} // namespace bsl::forms
