#include "platform/infobase/query/query_groups.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "bsl/core/conversions.h"
#include "bsl/core/errors.h"

namespace bsl::infobase::query {
namespace {

// Grouped strings are equal without regard to case, as they are ordered.
// Walking compares neighbours row by row: equal bytes and plain ASCII need
// no folding.
bool sameStored(const SqlValue& a, const SqlValue& b) {
    auto* x = std::get_if<std::string>(&a);
    auto* y = std::get_if<std::string>(&b);
    if (!x || !y) return a == b;
    if (*x == *y) return true;
    bool ascii = true;
    for (unsigned char ch : *x)
        ascii = ascii && ch < 0x80;
    for (unsigned char ch : *y)
        ascii = ascii && ch < 0x80;
    if (ascii) {
        if (x->size() != y->size()) return false;
        for (size_t i = 0; i < x->size(); ++i) {
            auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
            if (lower((*x)[i]) != lower((*y)[i])) return false;
        }
        return true;
    }
    return foldName(fromUtf8(*x)) == foldName(fromUtf8(*y));
}

// The order SQL gives the rows: NULL, numbers, texts (case aside).
int compareStored(const SqlValue& a, const SqlValue& b) {
    auto rank = [](const SqlValue& v) {
        return std::holds_alternative<std::monostate>(v) ? 0
               : std::holds_alternative<std::string>(v)  ? 2
                                                         : 1;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (rank(a) == 0) return 0;
    if (rank(a) == 2) {
        Str x = foldName(fromUtf8(std::get<std::string>(a)));
        Str y = foldName(fromUtf8(std::get<std::string>(b)));
        return x < y ? -1 : x == y ? 0 : 1;
    }
    auto number = [](const SqlValue& v) {
        return std::holds_alternative<int64_t>(v) ? static_cast<double>(std::get<int64_t>(v))
                                                  : std::get<double>(v);
    };
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b))
        return std::get<int64_t>(a) < std::get<int64_t>(b)    ? -1
               : std::get<int64_t>(a) == std::get<int64_t>(b) ? 0
                                                              : 1;
    double x = number(a), y = number(b);
    return x < y ? -1 : x == y ? 0 : 1;
}

size_t columnOf(const ResultData& data, const Name& name, TextPosition at) {
    int c = data.findColumn(name.folded);
    if (c < 0) throw ScriptError(u("Поле не найдено \"") + name.written + U"\"", at);
    return static_cast<size_t>(c);
}

bool holdsHierarchicalCatalog(const Configuration& config, const TypeDescription& type) {
    for (const FieldType& t : type.types)
        if (t.kind == FieldType::Kind::CatalogRef) {
            const Catalog* c = config.findCatalog(t.target);
            if (c && c->hierarchical) return true;
        }
    return false;
}

} // namespace

GroupedResult::GroupedResult(std::shared_ptr<const ResultData> data, const Query& query)
    : data_(std::move(data)) {
    for (const Grouping& g : query.groupings)
        levels_.push_back(Level{g.field.written, columnOf(*data_, g.field, g.at)});
    for (const Total& t : query.totals)
        totals_.push_back(TotalColumn{t.name.written, t.function, columnOf(*data_, t.field, t.at)});
    order_.resize(data_->rows.size());
    std::iota(order_.begin(), order_.end(), size_t(0));
    buildPaths(query);
}

void GroupedResult::buildPaths(const Query& query) {
    const Configuration& config = data_->infobase->configuration();
    paths_.resize(levels_.size());
    bool anyFolders = false;
    // Each entry's parent, read once per catalog that a grouping shows.
    std::unordered_map<uint32_t, std::unordered_map<RefId, RefId>> parents;
    for (size_t l = 0; l < levels_.size(); ++l) {
        const Grouping& g = query.groupings[l];
        if (g.withoutFolders ||
            !holdsHierarchicalCatalog(config, data_->columns[levels_[l].column].type))
            continue;
        levels_[l].folders = anyFolders = true;
        auto& paths = paths_[l];
        paths.resize(data_->rows.size());
        for (size_t r = 0; r < data_->rows.size(); ++r) {
            const SqlValue& v = data_->rows[r][levels_[l].column];
            const int64_t* id = std::get_if<int64_t>(&v);
            const Catalog* c = id ? config.catalogByTypeCode(refTypeCode(*id)) : nullptr;
            if (!c || !c->hierarchical || isEmptyRef(*id)) {
                paths[r] = {v};
                continue;
            }
            auto& parentOf = parents[c->typeCode];
            if (parentOf.empty()) {
                auto st =
                    data_->infobase->database().prepare("SELECT _id, _parent FROM " + c->table);
                while (st->step())
                    parentOf[std::get<int64_t>(st->column(0))] = std::get<int64_t>(st->column(1));
            }
            std::vector<SqlValue> path{v};
            RefId at = *id;
            // A broken chain (a cycle in a damaged file) stops at the catalog's depth.
            for (size_t guard = 0; guard <= parentOf.size(); ++guard) {
                auto up = parentOf.find(at);
                if (up == parentOf.end() || isEmptyRef(up->second)) break;
                at = up->second;
                path.push_back(at);
            }
            std::reverse(path.begin(), path.end());
            paths[r] = std::move(path);
        }
    }
    if (!anyFolders) return;
    // Groups before their contents: the rows in the order of their paths,
    // level by level (ids are the catalog's order).
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
        for (size_t l = 0; l < levels_.size(); ++l) {
            if (levels_[l].folders) {
                const auto& x = paths_[l][a];
                const auto& y = paths_[l][b];
                for (size_t d = 0; d < x.size() && d < y.size(); ++d)
                    if (int c = compareStored(x[d], y[d])) return c < 0;
                if (x.size() != y.size()) return x.size() < y.size();
            } else if (!query.groupings[l].unordered) {
                int c = compareStored(data_->rows[a][levels_[l].column],
                                      data_->rows[b][levels_[l].column]);
                if (c) return c < 0;
            }
        }
        return false;
    });
    for (auto& paths : paths_) {
        if (paths.empty()) continue;
        std::vector<std::vector<SqlValue>> sorted(paths.size());
        for (size_t i = 0; i < order_.size(); ++i)
            sorted[i] = std::move(paths[order_[i]]);
        paths = std::move(sorted);
    }
}

int GroupedResult::levelOf(const Str& folded) const {
    for (size_t i = 0; i < levels_.size(); ++i)
        if (foldName(levels_[i].name) == folded) return static_cast<int>(i);
    return -1;
}

const Str& GroupedResult::levelName(size_t level) const {
    return levels_[level].name;
}

int GroupedResult::totalOf(const Str& folded) const {
    for (size_t i = 0; i < totals_.size(); ++i)
        if (foldName(totals_[i].name) == folded) return static_cast<int>(i);
    return -1;
}

size_t GroupedResult::pathLength(size_t level, size_t row) const {
    return paths_[level].empty() ? 1 : paths_[level][row].size();
}

const SqlValue& GroupedResult::node(size_t level, size_t row, size_t depth) const {
    return paths_[level].empty() ? stored(row, levels_[level].column) : paths_[level][row][depth];
}

bool GroupedResult::sameNode(size_t level, size_t a, size_t b, size_t depth) const {
    if (depth >= pathLength(level, a) || depth >= pathLength(level, b)) return false;
    // A node of a path stands for its whole prefix: an entry has one place.
    return sameStored(node(level, a, depth), node(level, b, depth));
}

size_t GroupedResult::recordEnd(size_t level, size_t begin, size_t depth, size_t limit) const {
    size_t end = begin + 1;
    while (end < limit && sameNode(level, begin, end, depth))
        ++end;
    return end;
}

void GroupedResult::parentRange(size_t level, size_t& begin, size_t& end) const {
    if (level == 0) {
        begin = 0;
        end = data_->rows.size();
    } else {
        begin = levels_[level - 1].begin;
        end = levels_[level - 1].end;
    }
}

bool GroupedResult::next(size_t level) {
    size_t parentBegin, parentEnd;
    parentRange(level, parentBegin, parentEnd);
    for (size_t deeper = level + 1; deeper < levels_.size(); ++deeper) {
        Level& d = levels_[deeper];
        d.started = false;
        d.begin = d.end = d.depth = 0;
    }
    Level& l = levels_[level];
    bool parentThere = level == 0 || levels_[level - 1].started;
    size_t from = parentBegin, depth = 0;
    if (parentThere && l.started) {
        if (l.folders && isGroupNode(level, l.begin, l.depth)) {
            // A group's record is followed by its contents.
            from = l.begin;
            depth = l.depth + 1;
        } else {
            from = l.end;
            while (from < parentEnd && sameNode(level, l.begin, from, depth))
                ++depth;
        }
    }
    if (!parentThere || from >= parentEnd) {
        l.started = false;
        l.begin = l.end = l.depth = 0;
        return false;
    }
    l.started = true;
    l.begin = from;
    l.depth = depth;
    l.end = recordEnd(level, from, depth, parentEnd);
    return true;
}

void GroupedResult::current(size_t& begin, size_t& end) const {
    begin = 0;
    end = data_->rows.size();
    for (const Level& l : levels_) {
        if (!l.started) break;
        begin = l.begin;
        end = l.end;
    }
}

Value GroupedResult::nodeValue(size_t level, size_t row, size_t depth) const {
    const SqlValue& n = node(level, row, depth);
    if (!paths_[level].empty() && depth + 1 < pathLength(level, row))
        return data_->infobase->reference(std::get<int64_t>(n));
    return data_->value(order_[row], levels_[level].column);
}

Value GroupedResult::value(size_t column) const {
    for (size_t l = 0; l < levels_.size() && levels_[l].started; ++l)
        if (levels_[l].column == column) return nodeValue(l, levels_[l].begin, levels_[l].depth);
    size_t begin, end;
    current(begin, end);
    if (begin >= end) return Value();
    return data_->value(order_[begin], column);
}

Value GroupedResult::value(const Record& r, size_t column) const {
    for (size_t l = 0; l < r.depths.size(); ++l)
        if (levels_[l].column == column) return nodeValue(l, r.begin, r.depths[l]);
    return data_->value(order_[r.begin], column);
}

Value GroupedResult::total(size_t i) const {
    size_t begin, end;
    current(begin, end);
    return total(i, begin, end);
}

Value GroupedResult::total(size_t i, size_t begin, size_t end) const {
    const TotalColumn& t = totals_[i];
    if (t.function == Total::Function::Count)
        return Value::number(Decimal::fromInt(static_cast<int64_t>(end - begin)));
    Decimal sum = Decimal::fromInt(0);
    size_t numbers = 0;
    Value best;
    for (size_t r = begin; r < end; ++r) {
        Value v = data_->value(order_[r], t.column);
        if (t.function == Total::Function::Sum || t.function == Total::Function::Average) {
            if (!v.isNumber()) continue;
            sum = sum + v.asNumber();
            ++numbers;
        } else if (!v.isNull() && !v.isUndefined()) {
            if (best.isUndefined()) {
                best = v;
                continue;
            }
            int c = compareValues(v, best);
            if ((t.function == Total::Function::Min && c < 0) ||
                (t.function == Total::Function::Max && c > 0))
                best = v;
        }
    }
    if (t.function == Total::Function::Sum) return Value::number(sum);
    if (t.function == Total::Function::Average)
        return Value::number(numbers ? sum.divide(Decimal::fromInt(static_cast<int64_t>(numbers)))
                                     : sum);
    return best;
}

void GroupedResult::collect(size_t level, size_t begin, size_t end, size_t depth,
                            std::vector<size_t>& depths, bool above, bool below,
                            std::vector<Record>& out) const {
    for (size_t b = begin; b < end;) {
        size_t e = recordEnd(level, b, depth, end);
        depths.push_back(depth);
        if (levels_[level].folders && isGroupNode(level, b, depth)) {
            // A catalog's group: a total over its contents, then them.
            if (above) out.push_back(Record{level, b, e, depths});
            depths.pop_back();
            collect(level, b, e, depth + 1, depths, above, below, out);
            depths.push_back(depth);
            if (below) out.push_back(Record{level, b, e, depths});
        } else if (level + 1 == levels_.size()) {
            out.push_back(Record{levels_.size(), b, e, depths});
        } else {
            if (above) out.push_back(Record{level, b, e, depths});
            collect(level + 1, b, e, 0, depths, above, below, out);
            if (below) out.push_back(Record{level, b, e, depths});
        }
        depths.pop_back();
        b = e;
    }
}

std::vector<GroupedResult::Record> GroupedResult::records(bool above, bool below) const {
    std::vector<Record> out;
    if (levels_.empty()) {
        for (size_t r = 0; r < data_->rows.size(); ++r)
            out.push_back(Record{0, r, r + 1, {}});
        return out;
    }
    std::vector<size_t> depths;
    collect(0, 0, data_->rows.size(), 0, depths, above, below, out);
    return out;
}

} // namespace bsl::infobase::query
