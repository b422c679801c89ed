// The two sides of a managed form's module: which methods and variables each
// side compiles (by compilation directive), which global names only the
// server has, and which values may cross between the client and the server.
#pragma once

#include <memory>
#include <unordered_set>

#include "bsl/lang/interpreter.h"

namespace bsl::forms::managed {

enum class ModuleSide { Client, Server };

// Where a method (or a module variable) with these directives (folded,
// without '&') stands when the module is compiled for `side`. A method
// without a directive is a server method.
MethodPlacement placeFormMethod(ModuleSide side, const std::vector<Str>& directives);

// How the module is compiled for a side: placement, the global names the
// side lacks, and whether the statements after the methods are compiled
// (the client's: they run when the form is made there).
CompileOptions sideOptions(ModuleSide side, std::vector<ContextShape> contexts);

// Global names (folded) the thin client does not have: the infobase's
// managers, Метаданные, Запрос, ТаблицаЗначений...
const std::shared_ptr<const std::unordered_set<Str>>& serverOnlyGlobals();
// Global names (folded) only the client has: dialogs and opening forms.
const std::shared_ptr<const std::unordered_set<Str>>& clientOnlyGlobals();

// A value passed to the other side (an argument, a result): primitive values,
// types, colours, infobase references and Массив, Структура, Соответствие,
// СписокЗначений of such values, copied so that neither side shares a
// collection with the other. Anything else raises the platform's error.
Value crossBoundary(const Value& v);

} // namespace bsl::forms::managed
