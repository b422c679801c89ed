// The internal string form of values (ЗначениеВСтрокуВнутр) for the host's
// own use: saved settings keep values in it between runs.
#pragma once

#include <optional>
#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

// In the interpreter's dialect's form (8.x: ours, v8/internal_string.cpp;
// 7.7: 7.7's own, v77/internal_string.cpp). Raise the script errors
// ЗначениеВСтрокуВнутр raises; reading a text that is no value raises in 8.x
// and gives the undefined value in 7.7.
Str valueToInternalString(Interpreter& in, const Value& value);
Value valueFromInternalString(Interpreter& in, const Str& text);

namespace v8 {
Str valueToInternalForm(Interpreter& in, const Value& value);
Value valueFromInternalForm(Interpreter& in, const Str& text);
} // namespace v8
namespace v77 {
Str valueToInternalForm(Interpreter& in, const Value& value);
Value valueFromInternalForm(Interpreter& in, const Str& text);
} // namespace v77

// Values that only a platform layer knows (references to an infobase's
// items, 7.7's catalog and enumeration values), provided as a session
// service: written as {"R",atom...} (8.x) or {"R","0","0","0","0","0",atom...}
// (7.7). A layer that adds values of its own wraps the one it finds.
class InternalFormExtension {
public:
    virtual ~InternalFormExtension() = default;
    // The atoms that stand for the object; nullopt when it is not this layer's.
    virtual std::optional<std::vector<Str>> write(const Object& object) const = 0;
    // The value the atoms stand for; nullopt when they stand for nothing here.
    virtual std::optional<Value> read(Interpreter& in, const std::vector<Str>& atoms) const = 0;
};

} // namespace bsl
