// References to an infobase's catalog items and enumeration values in the
// internal string form: {"R","СправочникСсылка.Клиенты","<id>"}, read back
// as the same reference of the session's infobase.
#pragma once

#include "bsl/stdlib/internal_string.h"

namespace bsl::settings {

class ReferenceInternalForm : public InternalFormExtension {
public:
    std::optional<std::vector<Str>> write(const Object& object) const override;
    std::optional<Value> read(Interpreter& in, const std::vector<Str>& atoms) const override;
};

} // namespace bsl::settings
