// The universal collections: Массив, Структура, Соответствие, СписокЗначений,
// ТаблицаЗначений, with the item objects they hand out.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "bsl/core/conversions.h"
#include "bsl/core/object.h"

namespace bsl {

class ArrayObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override;
    void setIndexed(const Value& key, const Value& value) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !items.empty(); }
    size_t checkedIndex(const Value& key, bool allowEnd = false) const;

    std::vector<Value> items;
};

Value makeArray(std::vector<Value> items);
// Items of an array argument; raises a type error for anything else.
const std::vector<Value>& arrayItems(const Value& v);

class KeyValueObject : public Object {
public:
    KeyValueObject(Value k, Value v) : key(std::move(k)), value(std::move(v)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value key, value;
};

class StructureObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    Value getIndexed(const Value& key) override;
    void setIndexed(const Value& key, const Value& value) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !keys.empty(); }

    void insert(const Str& key, Value value);
    bool remove(const Str& key);
    int find(const Str& folded) const;

    std::vector<Str> keys; // as first written
    std::vector<Value> values;

private:
    // A few keys are searched in order; more get an index (folded key ->
    // position), so a structure per row of a mailing costs no hash table.
    static constexpr size_t kLinearKeys = 8;
    std::unordered_map<Str, int> index_;
    void reindex();
};

struct ValueHash {
    size_t operator()(const Value& v) const { return hashValue(v); }
};
struct ValueEqual {
    bool operator()(const Value& a, const Value& b) const { return valuesEqual(a, b); }
};

class MapObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override;
    void setIndexed(const Value& key, const Value& value) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !keys.empty(); }

    void insert(const Value& key, Value value);
    bool remove(const Value& key);
    const Value* find(const Value& key) const;

    std::vector<Value> keys; // insertion order
    std::vector<Value> values;

private:
    std::unordered_map<Value, size_t, ValueHash, ValueEqual> index_;
};

class ValueListItem : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Str presentation() const override;
    Value value;
    Str text;
    bool check = false;
    Value picture;
};

class ValueListObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !items.empty(); }
    size_t checkedIndex(const Value& key, bool allowEnd = false) const;
    std::shared_ptr<ValueListItem> add(Value v, Str text = {}, bool check = false,
                                       Value picture = {});

    std::vector<std::shared_ptr<ValueListItem>> items;
    size_t currentRow = 0; // from 1 (0: none): the row a 7.7 form shows current (ТекущаяСтрока)
};

class ValueTableObject;
class RowObject;

struct TableColumn {
    Str name; // empty: a 7.7 column reached by number only
    Str title;
    int64_t width = 0;
    Value valueType; // as given to Добавить (7.7: the type's name); kept, not enforced
    // What 7.7's НоваяКолонка adds: the field's length and precision, the
    // format its cells show with, the alignment (1 left, 2 right, 0 unset),
    // whether a form shows it.
    int64_t length = 0;
    int64_t precision = 0;
    Str format;
    int64_t alignment = 0;
    bool visible = true;
};

class ColumnObject : public Object {
public:
    explicit ColumnObject(std::weak_ptr<ValueTableObject> table) : table_(std::move(table)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Str presentation() const override { return data.name; }
    TableColumn data;
    std::shared_ptr<ValueTableObject> table() const { return table_.lock(); }

private:
    std::weak_ptr<ValueTableObject> table_;
};

class ColumnsObject : public Object {
public:
    explicit ColumnsObject(std::shared_ptr<ValueTableObject> table) : table_(std::move(table)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override; // Колонки.Имя
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    ValueTableObject& table() { return *table_; }

private:
    std::shared_ptr<ValueTableObject> table_; // a new view each time Колонки is read
};

// A row's values as the table stores them. The table owns these, not the row
// objects scripts see: a row object keeps its table alive (Владелец()), so the
// table holding row objects would be a cycle.
struct TableRow {
    std::vector<Value> values;       // by column position
    std::weak_ptr<RowObject> handle; // the row object handed out, while a script holds it
};

class RowObject : public Object {
public:
    RowObject(std::shared_ptr<ValueTableObject> table, std::shared_ptr<TableRow> data)
        : table_(std::move(table)), data_(std::move(data)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    Value getIndexed(const Value& key) override;
    void setIndexed(const Value& key, const Value& value) override;
    std::unique_ptr<Iterator> iterate() override;
    // Raises once the row has been removed from its table.
    std::shared_ptr<ValueTableObject> table() const;
    const std::shared_ptr<TableRow>& data() const { return data_; }
    std::vector<Value>& values() { return data_->values; }
    void detach() { table_.reset(); }

private:
    std::shared_ptr<ValueTableObject> table_;
    std::shared_ptr<TableRow> data_;
};

class ValueTableObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !rows.empty(); }

    int findColumn(const Str& folded) const;
    // A column given as a name, a number or a column object; raises if absent.
    size_t columnIndex(const Value& v) const;
    std::shared_ptr<ColumnObject> addColumn(const Str& name, size_t at, Value type = {},
                                            Str title = {}, int64_t width = 0);
    // The column as described; its name is checked only when not empty.
    std::shared_ptr<ColumnObject> insertColumn(TableColumn data, size_t at);
    void removeColumn(size_t at);
    std::shared_ptr<TableRow> insertRow(size_t at);
    // The one row object of a stored row: the same while a script holds it.
    Value rowValue(const std::shared_ptr<TableRow>& row);
    size_t rowIndex(const Value& rowOrIndex, bool allowEnd = false) const;
    void removeRow(size_t at);
    void clearRows();
    // Свернуть: one row per distinct combination of the group columns, the
    // sum columns added up (numbers only; anything else counts as 0); the
    // table keeps the group columns, then the sum columns.
    void collapse(const std::vector<size_t>& groupColumns, const std::vector<size_t>& sumColumns);

    std::vector<std::shared_ptr<ColumnObject>> columns;
    std::vector<std::shared_ptr<TableRow>> rows;
    size_t currentRow = 0, currentColumn = 0; // from 1 (0: none): a 7.7 form's current cell
    void reindexColumns();                    // after a column is renamed

private:
    std::unordered_map<Str, int> columnIndex_;
};

Value makeValueTable();
// A column identifier: a letter, then letters and digits.
bool validColumnName(const Str& name);

// One iterator over any vector of values held by a living collection.
template <class Owner, class Get> class IndexIterator : public Iterator {
public:
    IndexIterator(std::shared_ptr<Owner> owner, Get get) : owner_(std::move(owner)), get_(get) {}
    bool next(Value& out) override { return get_(*owner_, i_++, out); }

private:
    std::shared_ptr<Owner> owner_;
    Get get_;
    size_t i_ = 0;
};

template <class Owner, class Get>
std::unique_ptr<Iterator> makeIterator(std::shared_ptr<Owner> owner, Get get) {
    return std::make_unique<IndexIterator<Owner, Get>>(std::move(owner), get);
}

// Ordering used by sorting: values of one primitive type by value, otherwise
// by kind, so that sorting mixed lists never fails.
int sortCompare(const Value& a, const Value& b);

} // namespace bsl
