// Run-time state of an interpreter shared by the executing nodes.
#pragma once

#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

struct Interpreter::Internal {
    std::vector<ScriptError> handling; // errors of the enclosing Исключение blocks
    int depth = 0;                     // nesting of module method calls
};

} // namespace bsl
