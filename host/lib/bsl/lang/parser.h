// Builds a module's executable tree from its tokens, resolving every name
// against the method, the module, the shapes of its contexts and the global
// context.
#pragma once

#include <memory>

#include "bsl/lang/nodes.h"
#include "bsl/lang/token.h"

namespace bsl {

// Throws ScriptError located at the offending token.
std::shared_ptr<Module> parseModule(std::vector<Token> tokens, const Str& moduleName,
                                    Interpreter& in, const CompileOptions& options);

} // namespace bsl
