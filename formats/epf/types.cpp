#include "types.h"

#include <array>
#include <utility>

namespace formats::epf {

using brace::Value;
using bsl::processing::TypeDescription;

namespace {

// Platform types by their type ids, as public tools of the format name them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPlatformTypes{{
    {"v8:ValueTable", "acf6192e-81ca-46ef-93a6-5a6968b78663"},
    {"v8:ValueListType", "4772b3b4-f4a3-49c0-a1a5-8cb5961511a3"},
    {"cfg:CatalogRef", "e61ef7b8-f3e1-4f4b-8ac7-676e90524997"}, // the set of all catalog references
}};

Value n(long long v) {
    return Value::number(v);
}
Value str(std::string_view s) {
    return Value::string(std::string(s));
}

} // namespace

Value typePattern(const TypeDescription& type, const std::string& ownType,
                  const std::string& ownTypeId) {
    Value p = Value::list({str("Pattern")});
    for (const std::string& name : type.types) {
        if (name == "xs:string") {
            if (type.stringLength == 0)
                p.add(Value::list({str("S")}));
            else
                p.add(Value::list({str("S"), n(type.stringLength), n(type.fixedLength ? 0 : 1)}));
        } else if (name == "xs:decimal") {
            p.add(Value::list(
                {str("N"), n(type.digits), n(type.fractionDigits), n(type.nonNegative ? 1 : 0)}));
        } else if (name == "xs:boolean") {
            p.add(Value::list({str("B")}));
        } else if (name == "xs:dateTime") {
            Value d = Value::list({str("D")});
            if (type.dateFractions == "Date") d.add(str("D"));
            if (type.dateFractions == "Time") d.add(str("T"));
            p.add(std::move(d));
        } else if (name == ownType) {
            p.add(Value::list({str("#"), Value::bare(ownTypeId)}));
        } else {
            bool known = false;
            for (auto [typeName, id] : kPlatformTypes) {
                if (typeName != name) continue;
                p.add(Value::list({str("#"), Value::bare(std::string(id))}));
                known = true;
            }
            if (!known)
                throw brace::FormatError("тип " + name +
                                         " не может быть записан в файл обработки (его "
                                         "идентификатор в платформе неизвестен)");
        }
    }
    return p;
}

TypeDescription readTypePattern(const Value& pattern, const std::string& ownType,
                                const std::string& ownTypeId, std::string_view where) {
    if (pattern.at(0, where).asString(where) != "Pattern")
        throw brace::FormatError(std::string(where) + ": a type record without \"Pattern\"");
    TypeDescription t;
    for (size_t i = 1; i < pattern.size(); ++i) {
        const Value& item = pattern.items()[i];
        const std::string& code = item.at(0, where).asString(where);
        if (code == "S") {
            t.types.push_back("xs:string");
            if (item.size() > 1) {
                t.stringLength = int(item.at(1, where).asNumber(where));
                t.fixedLength = item.at(2, where).asNumber(where) == 0;
            }
        } else if (code == "N") {
            t.types.push_back("xs:decimal");
            t.digits = int(item.at(1, where).asNumber(where));
            t.fractionDigits = int(item.at(2, where).asNumber(where));
            t.nonNegative = item.at(3, where).asNumber(where) != 0;
        } else if (code == "B") {
            t.types.push_back("xs:boolean");
        } else if (code == "D") {
            t.types.push_back("xs:dateTime");
            t.dateFractions = item.size() == 1                           ? "DateTime"
                              : item.at(1, where).asString(where) == "D" ? "Date"
                                                                         : "Time";
        } else if (code == "#") {
            const std::string& id = item.at(1, where).asBare(where);
            std::string name;
            if (id == ownTypeId) name = ownType;
            for (auto [typeName, typeId] : kPlatformTypes)
                if (typeId == id) name = typeName;
            if (name.empty())
                throw brace::FormatError(std::string(where) + ": unknown type id " + id);
            t.types.push_back(name);
        } else {
            throw brace::FormatError(std::string(where) + ": unknown type code \"" + code + "\"");
        }
    }
    return t;
}

} // namespace formats::epf
