// A query result walked by its groups (Query::groupings) with the totals of
// each group (Query::totals). The rows come ordered by the grouped fields, so
// a group is a run of consecutive rows with equal values of its field and
// every field above: one pass over the rows, no query per group.
#pragma once

#include <memory>
#include <vector>

#include "platform/infobase/query/query_ast.h"
#include "platform/infobase/query/query_result.h"

namespace bsl::infobase::query {

class GroupedResult {
public:
    // Throws ScriptError when a grouping or total names no column.
    GroupedResult(std::shared_ptr<const ResultData> data, const Query& query);

    const ResultData& data() const { return *data_; }
    size_t levels() const { return levels_.size(); }
    // The level (from 0) grouped by a column, -1 when none.
    int levelOf(const Str& folded) const;
    const Str& levelName(size_t level) const;

    // Moves to the next group of the level inside the current group of the
    // level above (the first one after the level above moved); false, and
    // the level starts over, when there is none. Deeper levels start over.
    bool next(size_t level);

    // A column's value in the current record: the first row of the deepest
    // level positioned; the empty value before any.
    Value value(size_t column) const;
    size_t totalCount() const { return totals_.size(); }
    int totalOf(const Str& folded) const; // -1 when absent
    const Str& totalName(size_t i) const { return totals_[i].name; }
    // The total over the current record's rows (every row before any move).
    Value total(size_t i) const;

    // The records in walking order, for unloading: one per group of every
    // level (totals) and one per group of the deepest level; `above` puts a
    // group's total record before its contents, `below` after, both both.
    struct Record {
        size_t level; // levels() for the deepest groups' own records
        size_t begin, end;
    };
    std::vector<Record> records(bool above, bool below) const;
    Value total(size_t i, size_t begin, size_t end) const;

private:
    struct Level {
        Str name;
        size_t column;
        size_t begin = 0, end = 0; // the current group's rows; begin == end: none
        bool started = false;
    };
    struct TotalColumn {
        Str name;
        Total::Function function;
        size_t column;
    };
    std::shared_ptr<const ResultData> data_;
    std::vector<Level> levels_;
    std::vector<TotalColumn> totals_;

    bool sameGroup(size_t level, size_t a, size_t b) const;
    size_t groupEnd(size_t level, size_t begin, size_t limit) const;
    void parentRange(size_t level, size_t& begin, size_t& end) const;
    void current(size_t& begin, size_t& end) const;
    void collect(size_t level, size_t begin, size_t end, bool above, bool below,
                 std::vector<Record>& out) const;
};

} // namespace bsl::infobase::query
