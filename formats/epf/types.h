// Value types in the platform's records: {"Pattern",{"S",10,1},{"N",...},
// {"B"},{"D"},{"#",<type id>}...}, from and to the model's TypeDescription.
#pragma once

#include "brace.h"
#include "platform/processing/processing.h"

namespace formats::epf {

// `ownType` is the processing's own object type name
// (cfg:ExternalDataProcessorObject.<Имя>) and `ownTypeId` its generated type
// id. A type the records cannot name throws FormatError naming it.
brace::Value typePattern(const bsl::processing::TypeDescription& type, const std::string& ownType,
                         const std::string& ownTypeId);
bsl::processing::TypeDescription readTypePattern(const brace::Value& pattern,
                                                 const std::string& ownType,
                                                 const std::string& ownTypeId,
                                                 std::string_view where);

} // namespace formats::epf
