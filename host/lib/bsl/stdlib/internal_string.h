// The internal string form of values (ЗначениеВСтрокуВнутр) for the host's
// own use: saved settings keep values in it between runs.
#pragma once

#include <optional>
#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

// Raise the script errors ЗначениеВСтрокуВнутр / ЗначениеИзСтрокиВнутр raise.
Str valueToInternalString(Interpreter& in, const Value& value);
Value valueFromInternalString(Interpreter& in, const Str& text);

// Values that only a platform layer knows (references to an infobase's
// items), provided as a session service: written as {"R",atom...}.
class InternalFormExtension {
public:
    virtual ~InternalFormExtension() = default;
    // The atoms that stand for the object; nullopt when it is not this layer's.
    virtual std::optional<std::vector<Str>> write(const Object& object) const = 0;
    // The value the atoms stand for; nullopt when they stand for nothing here.
    virtual std::optional<Value> read(Interpreter& in, const std::vector<Str>& atoms) const = 0;
};

} // namespace bsl
