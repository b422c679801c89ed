// The storage of ТаблицаЗначений shared by both dialects: columns, stored
// rows and the row objects handed out to 8.x scripts.
#include <unordered_map>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"

namespace bsl {
namespace {

using T = ValueTableObject;
using R = RowObject;

[[noreturn]] void noColumn(const Str& name) {
    raise(u("Колонка не найдена (") + name + U")");
}

// The stored row behind a row object, or null for any other value.
const TableRow* rowData(const Value& v) {
    if (!v.isObject()) return nullptr;
    auto* r = dynamic_cast<R*>(v.asObject().get());
    return r ? r->data().get() : nullptr;
}

struct RowKeyHash {
    size_t operator()(const std::vector<Value>& key) const {
        size_t h = key.size();
        for (const Value& v : key)
            h = h * 31 + hashValue(v);
        return h;
    }
};
struct RowKeyEqual {
    bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!valuesEqual(a[i], b[i])) return false;
        return true;
    }
};

} // namespace

bool validColumnName(const Str& name) {
    if (name.empty() || !isLetter(name[0])) return false;
    for (char32_t c : name)
        if (!isLetter(c) && !isDigit(c)) return false;
    return true;
}

std::shared_ptr<ValueTableObject> RowObject::table() const {
    if (!table_) raise("Строка не принадлежит таблице значений");
    return table_;
}

bool RowObject::getDynamic(const Str& folded, Value& out) {
    if (!table_) return false;
    int c = table_->findColumn(folded);
    if (c < 0) return false;
    out = data_->values[static_cast<size_t>(c)];
    return true;
}

bool RowObject::setDynamic(const Str& folded, const Value& value) {
    if (!table_) return false;
    int c = table_->findColumn(folded);
    if (c < 0) return false;
    data_->values[static_cast<size_t>(c)] = value;
    return true;
}

Value RowObject::getIndexed(const Value& key) {
    return data_->values[table()->columnIndex(key)];
}
void RowObject::setIndexed(const Value& key, const Value& value) {
    data_->values[table()->columnIndex(key)] = value;
}

std::unique_ptr<Iterator> RowObject::iterate() {
    return makeIterator(std::static_pointer_cast<R>(shared_from_this()),
                        [](R& r, size_t i, Value& out) {
                            if (i >= r.values().size()) return false;
                            out = r.values()[i];
                            return true;
                        });
}

int ValueTableObject::findColumn(const Str& folded) const {
    auto it = columnIndex_.find(folded);
    return it == columnIndex_.end() ? -1 : it->second;
}

size_t ValueTableObject::columnIndex(const Value& v) const {
    if (v.isNumber()) {
        auto i = v.asNumber().truncate().toInt64();
        if (!i || *i < 0 || static_cast<size_t>(*i) >= columns.size())
            raise("Индекс находится за границами диапазона");
        return static_cast<size_t>(*i);
    }
    if (v.isObject()) {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == v.asObject()) return i;
        raise("Колонка не принадлежит таблице значений");
    }
    Str name = bsl::presentation(v);
    int i = findColumn(foldName(name));
    if (i < 0) noColumn(name);
    return static_cast<size_t>(i);
}

std::shared_ptr<ColumnObject> ValueTableObject::addColumn(const Str& name, size_t at, Value type,
                                                          Str title, int64_t width) {
    if (!validColumnName(name)) raise(u("Неверное имя колонки (") + name + U")");
    TableColumn data;
    data.name = name;
    data.title = std::move(title);
    data.width = width;
    data.valueType = std::move(type);
    return insertColumn(std::move(data), at);
}

std::shared_ptr<ColumnObject> ValueTableObject::insertColumn(TableColumn data, size_t at) {
    if (!data.name.empty() && !validColumnName(data.name))
        raise(u("Неверное имя колонки (") + data.name + U")");
    if (!data.name.empty() && findColumn(foldName(data.name)) >= 0)
        raise(u("Колонка с таким именем уже существует (") + data.name + U")");
    auto c = std::make_shared<ColumnObject>(std::static_pointer_cast<T>(shared_from_this()));
    c->data = std::move(data);
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), c);
    for (auto& r : rows)
        r->values.insert(r->values.begin() + static_cast<std::ptrdiff_t>(at), Value());
    reindexColumns();
    return c;
}

void ValueTableObject::removeColumn(size_t at) {
    columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& r : rows)
        r->values.erase(r->values.begin() + static_cast<std::ptrdiff_t>(at));
    reindexColumns();
}

void ValueTableObject::reindexColumns() {
    columnIndex_.clear();
    for (size_t i = 0; i < columns.size(); ++i)
        if (!columns[i]->data.name.empty())
            columnIndex_.emplace(foldName(columns[i]->data.name), static_cast<int>(i));
}

std::shared_ptr<TableRow> ValueTableObject::insertRow(size_t at) {
    auto r = std::make_shared<TableRow>();
    r->values.resize(columns.size());
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), r);
    return r;
}

Value ValueTableObject::rowValue(const std::shared_ptr<TableRow>& row) {
    auto r = row->handle.lock();
    if (!r) {
        r = std::make_shared<R>(std::static_pointer_cast<T>(shared_from_this()), row);
        row->handle = r;
    }
    return Value::object(r);
}

size_t ValueTableObject::rowIndex(const Value& v, bool allowEnd) const {
    if (v.isObject()) {
        const TableRow* row = rowData(v);
        for (size_t i = 0; i < rows.size(); ++i)
            if (row && rows[i].get() == row) return i;
        raise("Строка не принадлежит таблице значений");
    }
    if (!v.isNumber()) badArgument(0);
    auto i = v.asNumber().truncate().toInt64();
    size_t limit = rows.size() + (allowEnd ? 1 : 0);
    if (!i || *i < 0 || static_cast<size_t>(*i) >= limit)
        raise("Индекс находится за границами диапазона");
    return static_cast<size_t>(*i);
}

void ValueTableObject::removeRow(size_t at) {
    if (auto r = rows[at]->handle.lock()) r->detach();
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
}

void ValueTableObject::clearRows() {
    for (auto& r : rows)
        if (auto handed = r->handle.lock()) handed->detach();
    rows.clear();
}

Value ValueTableObject::getIndexed(const Value& key) {
    return rowValue(rows[rowIndex(key)]);
}

std::unique_ptr<Iterator> ValueTableObject::iterate() {
    return makeIterator(std::static_pointer_cast<T>(shared_from_this()),
                        [](T& t, size_t i, Value& out) {
                            if (i >= t.rows.size()) return false;
                            out = t.rowValue(t.rows[i]);
                            return true;
                        });
}

void ValueTableObject::collapse(const std::vector<size_t>& groupColumns,
                                const std::vector<size_t>& sumColumns) {
    std::vector<std::shared_ptr<ColumnObject>> kept;
    for (size_t c : groupColumns)
        kept.push_back(columns[c]);
    for (size_t c : sumColumns)
        kept.push_back(columns[c]);
    std::unordered_map<std::vector<Value>, size_t, RowKeyHash, RowKeyEqual> seen;
    std::vector<std::shared_ptr<TableRow>> collapsed;
    for (const auto& row : rows) {
        std::vector<Value> key;
        key.reserve(groupColumns.size());
        for (size_t c : groupColumns)
            key.push_back(row->values[c]);
        auto [it, added] = seen.emplace(key, collapsed.size());
        if (added) {
            auto r = std::make_shared<TableRow>();
            r->values = std::move(key);
            r->values.resize(kept.size(), Value::number(0));
            collapsed.push_back(std::move(r));
        }
        TableRow& target = *collapsed[it->second];
        for (size_t k = 0; k < sumColumns.size(); ++k) {
            const Value& v = row->values[sumColumns[k]];
            if (!v.isNumber()) continue;
            Value& sum = target.values[groupColumns.size() + k];
            sum = Value::number(sum.asNumber() + v.asNumber());
        }
    }
    clearRows();
    columns = std::move(kept);
    rows = std::move(collapsed);
    reindexColumns();
}

Value makeValueTable() {
    return Value::object(std::make_shared<ValueTableObject>());
}

} // namespace bsl
