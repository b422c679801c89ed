// A query's result as Выполнить() leaves it: the column names and types and
// every row as the database gave it. Values for scripts are made on reading.
#pragma once

#include <memory>
#include <vector>

#include "platform/infobase/infobase.h"
#include "platform/infobase/query/query_translator.h"

namespace bsl::infobase::query {

struct ResultData {
    std::shared_ptr<Infobase> infobase;
    std::vector<ResultColumn> columns;
    std::vector<std::vector<SqlValue>> rows;
    std::vector<Str> foldedNames; // the columns' names folded, for look-ups by name
    std::vector<bool> mayHoldReference; // per column: some declared type is a reference

    int findColumn(const Str& folded) const; // -1 when absent
    Value value(size_t row, size_t column) const;
};

// Runs the translated statement and keeps all its rows; more than maxRows
// rows is the script's "Недостаточно памяти" (HostSettings::maxItems), not
// an exhausted host.
std::shared_ptr<const ResultData> runQuery(std::shared_ptr<Infobase> infobase,
                                           const SqlQuery& query, size_t maxRows);

} // namespace bsl::infobase::query
