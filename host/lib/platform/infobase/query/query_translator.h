// Translation of a parsed query into one SQL statement over the infobase's
// tables (docs/infobase.md, "Storage"). The parameters' values are known at
// translation: lists expand into SQL lists and every value is bound, never
// spliced into the text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/infobase/database.h"
#include "platform/infobase/metadata.h"
#include "platform/infobase/query/query_ast.h"

namespace bsl::infobase::query {

struct ResultColumn {
    Str name;             // the alias scripts read it by
    TypeDescription type; // every type the column may hold; empty when unknown
};

struct SqlQuery {
    std::string sql;
    std::vector<SqlValue> bindings; // ?1, ?2, ... in order
    std::vector<ResultColumn> columns;
};

// The value of a query parameter by its folded name; nullptr when not set.
using ParameterLookup = std::function<const Value*(const Str& folded)>;

// Throws ScriptError with the position in the query text for names that do
// not exist, parameters not set and constructs that cannot be translated.
SqlQuery translateQuery(const Query& query, const Configuration& config,
                        const ParameterLookup& parameter);

} // namespace bsl::infobase::query
