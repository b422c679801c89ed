// Reads a query text of the 7.7 platform into the parsed form both query
// languages share (query_ast.h): one part per catalog the variables read
// from, joined by ОБЪЕДИНИТЬ ВСЕ, with the variables as its fields, the
// conditions as its filter, and the groupings and functions as the query's.
// Names in conditions that are not variables are parameters: the caller's
// values, given at translation.
#pragma once

#include "platform/infobase/metadata.h"
#include "platform/infobase/query/query_ast.h"

namespace bsl::infobase::query {

struct V77Query {
    Query query;
    std::vector<Name> variables;   // the result's columns, in the order written
    std::vector<Name> callerNames; // the parameters the conditions name
};

// Throws ScriptError with the place in the text ("{(2, 5)}: ...").
V77Query parseV77Query(StrView text, const Configuration& config);

} // namespace bsl::infobase::query
