// Run-time state of an interpreter shared by the executing nodes.
#pragma once

#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

// The module method being run, for names looked up in the caller's scope.
struct RunningMethod {
    ModuleInstance* instance = nullptr;
    const Method* method = nullptr;
    Value* locals = nullptr;
    RunningMethod* caller = nullptr;
};

struct Interpreter::Internal {
    std::vector<ScriptError> handling; // errors of the enclosing Исключение blocks
    int depth = 0;                     // nesting of module method calls
    RunningMethod* running = nullptr;  // innermost; null outside module code
};

} // namespace bsl
