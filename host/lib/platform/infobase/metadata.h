// A configuration's metadata: catalogs, information registers and
// enumerations with their attributes and types, as the infobase description
// declares them. Names are identifiers of the language and are compared
// case-insensitively. Every object also carries the names of the SQL table
// and columns that hold its data (see docs/infobase.md, "Storage").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bsl/core/text.h"

namespace bsl::infobase {

// One type an attribute may hold. References name their catalog or
// enumeration; a string has a length (0: unlimited); a number its digits and
// fraction digits.
struct FieldType {
    enum class Kind { String, Number, Date, Boolean, CatalogRef, EnumRef };
    Kind kind = Kind::String;
    Str target; // catalog or enumeration name, for references
    int length = 0;
    int digits = 0;
    int fraction = 0;

    bool isReference() const { return kind == Kind::CatalogRef || kind == Kind::EnumRef; }
};

// One type or several references (a composite type holds references only).
struct TypeDescription {
    std::vector<FieldType> types;

    bool isReference() const { return !types.empty() && types.front().isReference(); }
};

// Which rows of a hierarchical catalog an attribute belongs to.
enum class AttributeUse { Item, Folder, Both };

struct Attribute {
    Str name;
    Str synonym;
    TypeDescription type;
    AttributeUse use = AttributeUse::Item;
    std::string column; // SQL column
};

struct TabularSection {
    Str name;
    Str synonym;
    std::vector<Attribute> attributes;
    std::string table; // SQL table
    const Attribute* findAttribute(StrView name) const;
};

struct Catalog {
    Str name;
    Str synonym;
    bool hierarchical = false;
    int codeLength = 9;         // 0: the catalog has no code
    int descriptionLength = 25; // 0: the catalog has no description
    std::vector<Attribute> attributes;
    std::vector<TabularSection> tabularSections;
    uint32_t typeCode = 0; // high half of every reference of this catalog
    std::string table;     // SQL table
    const Attribute* findAttribute(StrView name) const;
    const TabularSection* findTabularSection(StrView name) const;
};

struct EnumerationValue {
    Str name;
    Str synonym;
};

struct Enumeration {
    Str name;
    Str synonym;
    std::vector<EnumerationValue> values;
    uint32_t typeCode = 0;
    std::string table;                 // SQL table
    int findValue(StrView name) const; // index, -1 when absent
};

struct InformationRegister {
    Str name;
    Str synonym;
    std::vector<Attribute> dimensions;
    std::vector<Attribute> resources;
    std::vector<Attribute> attributes;
    std::string table;                              // SQL table
    const Attribute* findField(StrView name) const; // any of the three kinds
};

class Configuration {
public:
    Str name;
    std::vector<Catalog> catalogs;
    std::vector<InformationRegister> registers;
    std::vector<Enumeration> enumerations;

    const Catalog* findCatalog(StrView name) const;
    const InformationRegister* findRegister(StrView name) const;
    const Enumeration* findEnumeration(StrView name) const;
    const Catalog* catalogByTypeCode(uint32_t code) const;
    const Enumeration* enumerationByTypeCode(uint32_t code) const;

    // Gives type codes and SQL names; called once the lists are complete.
    void assignStorage();
};

// A reference as the infobase stores it: the type code in the high 32 bits,
// the item's number (1, 2, ... in load order) in the low; 0 in the low half
// is the type's empty reference. Equal ids are the same item.
using RefId = int64_t;
inline uint32_t refTypeCode(RefId id) {
    return static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32);
}
inline RefId makeRefId(uint32_t typeCode, uint32_t number) {
    return static_cast<RefId>((static_cast<uint64_t>(typeCode) << 32) | number);
}
inline bool isEmptyRef(RefId id) {
    return (static_cast<uint64_t>(id) & 0xffffffffu) == 0;
}

} // namespace bsl::infobase
