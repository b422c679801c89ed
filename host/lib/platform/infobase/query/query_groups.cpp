#include "platform/infobase/query/query_groups.h"

#include "bsl/core/conversions.h"
#include "bsl/core/errors.h"

namespace bsl::infobase::query {
namespace {

// Grouped strings are equal without regard to case, as they are ordered.
bool sameStored(const SqlValue& a, const SqlValue& b) {
    auto* x = std::get_if<std::string>(&a);
    auto* y = std::get_if<std::string>(&b);
    if (x && y) return foldName(fromUtf8(*x)) == foldName(fromUtf8(*y));
    return a == b;
}

size_t columnOf(const ResultData& data, const Name& name, TextPosition at) {
    int c = data.findColumn(name.folded);
    if (c < 0) throw ScriptError(u("Поле не найдено \"") + name.written + U"\"", at);
    return static_cast<size_t>(c);
}

} // namespace

GroupedResult::GroupedResult(std::shared_ptr<const ResultData> data, const Query& query)
    : data_(std::move(data)) {
    for (const Grouping& g : query.groupings)
        levels_.push_back(Level{g.field.written, columnOf(*data_, g.field, g.at)});
    for (const Total& t : query.totals)
        totals_.push_back(TotalColumn{t.name.written, t.function, columnOf(*data_, t.field, t.at)});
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

bool GroupedResult::sameGroup(size_t level, size_t a, size_t b) const {
    for (size_t l = 0; l <= level; ++l) {
        size_t c = levels_[l].column;
        if (!sameStored(data_->rows[a][c], data_->rows[b][c])) return false;
    }
    return true;
}

size_t GroupedResult::groupEnd(size_t level, size_t begin, size_t limit) const {
    size_t end = begin + 1;
    while (end < limit && sameGroup(level, begin, end))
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
    Level& l = levels_[level];
    size_t from = l.started ? l.end : parentBegin;
    for (size_t deeper = level + 1; deeper < levels_.size(); ++deeper)
        levels_[deeper] = Level{levels_[deeper].name, levels_[deeper].column};
    if (from >= parentEnd || (level > 0 && !levels_[level - 1].started)) {
        l.started = false;
        l.begin = l.end = 0;
        return false;
    }
    l.started = true;
    l.begin = from;
    l.end = groupEnd(level, from, parentEnd);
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

Value GroupedResult::value(size_t column) const {
    size_t begin, end;
    current(begin, end);
    if (begin >= end) return Value();
    return data_->value(begin, column);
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
        Value v = data_->value(r, t.column);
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

void GroupedResult::collect(size_t level, size_t begin, size_t end, bool above, bool below,
                            std::vector<Record>& out) const {
    for (size_t b = begin; b < end;) {
        size_t e = groupEnd(level, b, end);
        bool deepest = level + 1 == levels_.size();
        if (deepest) {
            out.push_back(Record{levels_.size(), b, e});
        } else {
            if (above) out.push_back(Record{level, b, e});
            collect(level + 1, b, e, above, below, out);
            if (below) out.push_back(Record{level, b, e});
        }
        b = e;
    }
}

std::vector<GroupedResult::Record> GroupedResult::records(bool above, bool below) const {
    std::vector<Record> out;
    if (levels_.empty()) {
        for (size_t r = 0; r < data_->rows.size(); ++r)
            out.push_back(Record{0, r, r + 1});
        return out;
    }
    collect(0, 0, data_->rows.size(), above, below, out);
    return out;
}

} // namespace bsl::infobase::query
