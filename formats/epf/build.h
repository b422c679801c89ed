// What differs between the three builds of a processing file: the version
// marks and the record versions each generation's designer writes. The only
// place that knows the builds apart.
#pragma once

#include <string>
#include <string_view>

#include "brace.h"

namespace formats::epf {

enum class Generation { V81, V82, V83 };

struct Build {
    Generation generation;
    std::string_view name; // "8.1", "8.2", "8.3"
    // `version`: {{106,0}}, {{216,0}}, {{216,0,{80316,0}}}.
    brace::Value versionRecord() const;
    // A name block: {0,{0,0,<id>},"Name",<synonym>,"Comment"} (8.1, 8.2) or
    // the 8.3.16 one, {3,{1,0,<id>},"Name",<synonym>,"Comment",0,0,<zero>,0}.
    brace::Value nameBlock(std::string_view id, std::string_view objectName,
                           std::string_view synonym, std::string_view comment) const;
    int attributeRecord() const;              // 25 (8.1, 8.2), 27 (8.3)
    std::string_view attributeFormat() const; // 5004, 5006: the item after the type
    bool managedForms() const { return generation != Generation::V81; }
    int managedBodyVersion() const;   // 2, 4
    int managedFormRecord() const;    // 28, 49
    int ordinaryLayoutRecord() const; // 16, 18
    // 8.1 form attribute records have no third item.
    bool ordinaryAttributeThirdItem() const { return generation != Generation::V81; }
};

const Build& buildNamed(std::string_view name); // throws FormatError for another name

// The synonym as the platform writes it: {0} or {1,"ru","Text"}.
brace::Value localText(std::string_view text);
std::string readLocalText(const brace::Value& v, std::string_view where);
// A caption: {1,0} when empty, else {1,1,{"ru","Text"}}.
brace::Value caption(std::string_view text);
std::string readCaption(const brace::Value& v, std::string_view where);

} // namespace formats::epf
