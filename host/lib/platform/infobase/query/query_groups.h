// A query result walked by its groups (Query::groupings) with the totals of
// each group (Query::totals). The rows come ordered by the grouped fields, so
// a group is a run of consecutive rows with equal values: one pass over the
// rows, no query per group.
//
// A grouping by a hierarchical catalog's entries keeps the catalog's groups
// as records of their own (unless `без групп`): each group before its
// contents, standing for all of them. Its rows are then ordered by the
// entries' paths from the top (read once per catalog, not per row).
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

    // Moves to the next record of the level inside the current record of the
    // level above (the first one after the level above moved); false, and
    // the level starts over, when there is none. Deeper levels start over.
    bool next(size_t level);

    // A column's value in the current record: a grouped column gives its
    // level's record (a catalog's group for a group record), the others the
    // first row of the deepest level moved; the empty value before any.
    Value value(size_t column) const;
    size_t totalCount() const { return totals_.size(); }
    int totalOf(const Str& folded) const; // -1 when absent
    const Str& totalName(size_t i) const { return totals_[i].name; }
    // The total over the current record's rows (every row before any move).
    Value total(size_t i) const;

    // The records in walking order, for unloading: one per record of the
    // deepest level; the records of the outer levels and the catalogs'
    // groups are totals: `above` puts them before their contents, `below`
    // after, both both.
    struct Record {
        size_t level; // levels() for the deepest level's own records
        size_t begin, end;
        std::vector<size_t> depths; // per level down to `level`: the node's depth
    };
    std::vector<Record> records(bool above, bool below) const;
    Value total(size_t i, size_t begin, size_t end) const;
    // A grouped column's value in a record (its level's node).
    Value value(const Record& r, size_t column) const;

private:
    // One grouping level; a path is the entry's groups from the top and the
    // entry itself (one node for values that have no groups).
    struct Level {
        Str name;
        size_t column;
        bool folders = false; // groups are records of their own
        bool started = false;
        size_t begin = 0, end = 0, depth = 0; // the current record
    };
    struct TotalColumn {
        Str name;
        Total::Function function;
        size_t column;
    };
    std::shared_ptr<const ResultData> data_;
    std::vector<size_t> order_;                             // rows in walking order
    std::vector<std::vector<std::vector<SqlValue>>> paths_; // [level][row]; empty: no groups
    std::vector<Level> levels_;
    std::vector<TotalColumn> totals_;

    const SqlValue& stored(size_t row, size_t column) const {
        return data_->rows[order_[row]][column];
    }
    size_t pathLength(size_t level, size_t row) const;
    const SqlValue& node(size_t level, size_t row, size_t depth) const;
    bool sameNode(size_t level, size_t a, size_t b, size_t depth) const;
    size_t recordEnd(size_t level, size_t begin, size_t depth, size_t limit) const;
    bool isGroupNode(size_t level, size_t row, size_t depth) const {
        return depth + 1 < pathLength(level, row);
    }
    void parentRange(size_t level, size_t& begin, size_t& end) const;
    void current(size_t& begin, size_t& end) const;
    Value nodeValue(size_t level, size_t row, size_t depth) const;
    void buildPaths(const Query& query);
    void collect(size_t level, size_t begin, size_t end, size_t depth, std::vector<size_t>& depths,
                 bool above, bool below, std::vector<Record>& out) const;
};

} // namespace bsl::infobase::query
