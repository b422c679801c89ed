// Reads a query text into its parsed form; syntax errors are ScriptErrors
// with the place in the text ("{(2, 5)}: Синтаксическая ошибка ...").
#pragma once

#include "platform/infobase/query/query_ast.h"

namespace bsl::infobase::query {

Query parseQuery(StrView text);

} // namespace bsl::infobase::query
