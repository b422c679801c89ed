#include "bsl/stdlib/internal_string.h"

namespace bsl {

Str valueToInternalString(Interpreter& in, const Value& value) {
    switch (in.dialect()) {
    case Dialect::V8:
        return v8::valueToInternalForm(in, value);
    case Dialect::V77:
        return v77::valueToInternalForm(in, value);
    }
    return Str();
}

Value valueFromInternalString(Interpreter& in, const Str& text) {
    switch (in.dialect()) {
    case Dialect::V8:
        return v8::valueFromInternalForm(in, text);
    case Dialect::V77:
        return v77::valueFromInternalForm(in, text);
    }
    return Value();
}

} // namespace bsl
