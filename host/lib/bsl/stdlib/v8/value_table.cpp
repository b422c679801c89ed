// ТаблицаЗначений of 8.x: the table, its column collection, columns and row
// objects as 8.x scripts see them.
#include <algorithm>
#include <optional>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

using T = ValueTableObject;
using R = RowObject;

[[noreturn]] void noColumn(const Str& name) {
    raise(u("Колонка не найдена (") + name + U")");
}

Str trimmed(const Str& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// "Имя1, Имя2" -> column positions; empty text: every column.
std::vector<size_t> columnList(const T& t, const Value& names) {
    std::vector<size_t> out;
    Str text = names.isUndefined() ? Str() : presentation(names);
    if (trimmed(text).empty()) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            out.push_back(i);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(U',', pos);
        Str name = trimmed(text.substr(pos, comma == Str::npos ? Str::npos : comma - pos));
        int i = t.findColumn(foldName(name));
        if (i < 0) noColumn(name);
        out.push_back(static_cast<size_t>(i));
        if (comma == Str::npos) break;
        pos = comma + 1;
    }
    return out;
}

// The stored row behind a row object, or null for any other value.
const TableRow* rowData(const Value& v) {
    if (!v.isObject()) return nullptr;
    auto* r = dynamic_cast<R*>(v.asObject().get());
    return r ? r->data().get() : nullptr;
}

std::shared_ptr<T> copyTable(T& src, const std::vector<std::shared_ptr<TableRow>>& rows,
                             const std::vector<size_t>& cols) {
    auto dst = std::make_shared<T>();
    for (size_t c : cols) {
        const TableColumn& d = src.columns[c]->data;
        dst->addColumn(d.name, dst->columns.size(), d.valueType, d.title, d.width);
    }
    for (const auto& row : rows) {
        auto r = dst->insertRow(dst->rows.size());
        for (size_t k = 0; k < cols.size(); ++k)
            r->values[k] = row->values[cols[k]];
    }
    return dst;
}

// A row as the row-choice dialog shows it: its cells in column order,
// separated by " | ".
Str rowPresentation(const TableRow& row) {
    Str shown;
    for (size_t c = 0; c < row.values.size(); ++c) {
        if (c > 0) shown += U" | ";
        shown += presentation(row.values[c]);
    }
    return shown;
}

// Names for Свернуть: an empty text is no column at all.
std::vector<size_t> namedColumns(const T& t, const Value& names) {
    if (names.isUndefined() || trimmed(presentation(names)).empty()) return {};
    return columnList(t, names);
}

bool rowMatches(const TableRow& row, const T& t, const StructureObject& filter) {
    for (size_t k = 0; k < filter.keys.size(); ++k) {
        int c = t.findColumn(foldName(filter.keys[k]));
        if (c < 0) noColumn(filter.keys[k]);
        if (!valuesEqual(row.values[static_cast<size_t>(c)], filter.values[k])) return false;
    }
    return true;
}

void sortTable(T& t, const Str& spec) {
    struct Key {
        size_t column;
        bool desc;
    };
    std::vector<Key> keys;
    size_t pos = 0;
    for (;;) {
        size_t comma = spec.find(U',', pos);
        Str part = trimmed(spec.substr(pos, comma == Str::npos ? Str::npos : comma - pos));
        if (!part.empty()) {
            size_t blank = part.find_first_of(U" \t");
            Str name = part.substr(0, blank);
            Str dir = blank == Str::npos ? Str() : foldName(trimmed(part.substr(blank)));
            int c = t.findColumn(foldName(name));
            if (c < 0) noColumn(name);
            bool desc = dir == U"УБЫВ" || dir == U"DESC";
            if (!dir.empty() && !desc && dir != U"ВОЗР" && dir != U"ASC")
                raise("Неверное направление сортировки");
            keys.push_back({static_cast<size_t>(c), desc});
        }
        if (comma == Str::npos) break;
        pos = comma + 1;
    }
    std::stable_sort(t.rows.begin(), t.rows.end(), [&](const auto& a, const auto& b) {
        for (const Key& k : keys) {
            int c = sortCompare(a->values[k.column], b->values[k.column]);
            if (c != 0) return k.desc ? c > 0 : c < 0;
        }
        return false;
    });
}

} // namespace

// ---- columns, rows, table ----------------------------------------------------

const ClassInfo& ColumnObject::cls() {
    static ClassInfo info("КолонкаТаблицыЗначений", "ValueTableColumn");
    static bool described = [] {
        using C = ColumnObject;
        info.property<C>(
                "Имя", "Name", [](C& c) { return Value::string(c.data.name); },
                [](C& c, const Value& v) {
                    Str name = bsl::presentation(v);
                    auto t = c.table();
                    if (!validColumnName(name)) raise("Неверное имя колонки");
                    if (t) {
                        int other = t->findColumn(foldName(name));
                        if (other >= 0 && t->columns[static_cast<size_t>(other)].get() != &c)
                            raise(u("Колонка с таким именем уже существует (") + name + U")");
                    }
                    c.data.name = name;
                    if (t) t->reindexColumns();
                })
            .property<C>(
                "Заголовок", "Title", [](C& c) { return Value::string(c.data.title); },
                [](C& c, const Value& v) { c.data.title = bsl::presentation(v); })
            .property<C>(
                "Ширина", "Width", [](C& c) { return num(c.data.width); },
                [](C& c, const Value& v) {
                    auto w = toNumber(v).truncate().toInt64();
                    c.data.width = w ? *w : 0;
                })
            .property<C>("ТипЗначения", "ValueType", [](C& c) { return c.data.valueType; });
        return true;
    }();
    (void)described;
    return info;
}
const ClassInfo& ColumnsObject::cls() {
    static ClassInfo info("КоллекцияКолонокТаблицыЗначений", "ValueTableColumnCollection");
    static bool described = [] {
        using K = ColumnsObject;
        auto addColumn = [](K& k, Args x, size_t at, size_t from) {
            Str name = strArg(x, from);
            Str title = given(x, from + 2) ? strArg(x, from + 2) : Str();
            int64_t width = given(x, from + 3) ? intArg(x, from + 3) : 0;
            return Value::object(k.table().addColumn(
                name, at, from + 1 < x.size() ? x[from + 1] : Value(), title, width));
        };
        info.function<K>("Добавить", "Add", 1, 4,
                         [addColumn](K& k, Interpreter& in, Args x) {
                             in.checkSize(k.table().columns.size() + 1);
                             return addColumn(k, x, k.table().columns.size(), 0);
                         })
            .function<K>("Вставить", "Insert", 2, 5,
                         [addColumn](K& k, Interpreter& in, Args x) {
                             in.checkSize(k.table().columns.size() + 1);
                             int64_t at = intArg(x, 0);
                             if (at < 0 || static_cast<size_t>(at) > k.table().columns.size())
                                 raise("Индекс находится за границами диапазона");
                             return addColumn(k, x, static_cast<size_t>(at), 1);
                         })
            .procedure<K>("Удалить", "Delete", 1, 1,
                          [](K& k, Interpreter&, Args x) {
                              k.table().removeColumn(k.table().columnIndex(x[0]));
                          })
            .function<K>("Количество", "Count", 0, 0,
                         [](K& k, Interpreter&, Args) {
                             return num(static_cast<int64_t>(k.table().columns.size()));
                         })
            .function<K>("Найти", "Find", 1, 1,
                         [](K& k, Interpreter&, Args x) {
                             int i = k.table().findColumn(foldName(strArg(x, 0)));
                             return i < 0
                                        ? Value()
                                        : Value::object(k.table().columns[static_cast<size_t>(i)]);
                         })
            .function<K>("Индекс", "IndexOf", 1, 1,
                         [](K& k, Interpreter&, Args x) {
                             for (size_t i = 0; i < k.table().columns.size(); ++i)
                                 if (x[0].isObject() && k.table().columns[i] == x[0].asObject())
                                     return num(static_cast<int64_t>(i));
                             return num(-1);
                         })
            .procedure<K>("Очистить", "Clear", 0, 0, [](K& k, Interpreter&, Args) {
                while (!k.table().columns.empty())
                    k.table().removeColumn(k.table().columns.size() - 1);
            });
        return true;
    }();
    (void)described;
    return info;
}
const ClassInfo& RowObject::cls() {
    static ClassInfo info("СтрокаТаблицыЗначений", "ValueTableRow");
    static bool described = [] {
        info.function<R>("Владелец", "Owner", 0, 0,
                         [](R& r, Interpreter&, Args) { return Value::object(r.table()); })
            .function<R>("Получить", "Get", 1, 1,
                         [](R& r, Interpreter&, Args x) { return r.getIndexed(x[0]); })
            .procedure<R>("Установить", "Set", 2, 2,
                          [](R& r, Interpreter&, Args x) { r.setIndexed(x[0], x[1]); });
        return true;
    }();
    (void)described;
    return info;
}
const ClassInfo& ValueTableObject::cls() {
    static ClassInfo info("ТаблицаЗначений", "ValueTable");
    static bool described = [] {
        info.property<T>("Колонки", "Columns",
                         [](T& t) {
                             return Value::object(std::make_shared<ColumnsObject>(
                                 std::static_pointer_cast<T>(t.shared_from_this())));
                         })
            .function<T>("Добавить", "Add", 0, 0,
                         [](T& t, Interpreter& in, Args) {
                             in.checkSize(t.rows.size() + 1);
                             return t.rowValue(t.insertRow(t.rows.size()));
                         })
            .function<T>("Вставить", "Insert", 1, 1,
                         [](T& t, Interpreter& in, Args x) {
                             in.checkSize(t.rows.size() + 1);
                             return t.rowValue(t.insertRow(t.rowIndex(x[0], true)));
                         })
            .procedure<T>("Удалить", "Delete", 1, 1,
                          [](T& t, Interpreter&, Args x) { t.removeRow(t.rowIndex(x[0])); })
            .function<T>(
                "Количество", "Count", 0, 0,
                [](T& t, Interpreter&, Args) { return num(static_cast<int64_t>(t.rows.size())); })
            .procedure<T>("Очистить", "Clear", 0, 0,
                          [](T& t, Interpreter&, Args) { t.clearRows(); })
            .function<T>(
                "Получить", "Get", 1, 1,
                [](T& t, Interpreter&, Args x) { return t.rowValue(t.rows[t.rowIndex(x[0])]); })
            .function<T>("Индекс", "IndexOf", 1, 1,
                         [](T& t, Interpreter&, Args x) {
                             const TableRow* row = rowData(x[0]);
                             for (size_t i = 0; i < t.rows.size(); ++i)
                                 if (row && t.rows[i].get() == row)
                                     return num(static_cast<int64_t>(i));
                             return num(-1);
                         })
            .function<T>("Найти", "Find", 1, 2,
                         [](T& t, Interpreter&, Args x) {
                             std::vector<size_t> cols =
                                 columnList(t, x.size() > 1 ? x[1] : Value());
                             for (const auto& r : t.rows)
                                 for (size_t c : cols)
                                     if (valuesEqual(r->values[c], x[0])) return t.rowValue(r);
                             return Value();
                         })
            .function<T>("НайтиСтроки", "FindRows", 1, 1,
                         [](T& t, Interpreter&, Args x) {
                             auto& filter = objectArg<StructureObject>(x, 0);
                             std::vector<Value> found;
                             for (const auto& r : t.rows)
                                 if (rowMatches(*r, t, filter)) found.push_back(t.rowValue(r));
                             return makeArray(std::move(found));
                         })
            .function<T>("ВыгрузитьКолонку", "UnloadColumn", 1, 1,
                         [](T& t, Interpreter&, Args x) {
                             size_t c = t.columnIndex(x[0]);
                             std::vector<Value> values;
                             values.reserve(t.rows.size());
                             for (const auto& r : t.rows)
                                 values.push_back(r->values[c]);
                             return makeArray(std::move(values));
                         })
            .procedure<T>("ЗагрузитьКолонку", "LoadColumn", 2, 2,
                          [](T& t, Interpreter& in, Args x) {
                              const std::vector<Value>& values = arrayItems(x[0]);
                              in.checkSize(values.size());
                              size_t c = t.columnIndex(x[1]);
                              for (size_t i = 0; i < values.size(); ++i) {
                                  if (i >= t.rows.size()) t.insertRow(t.rows.size());
                                  t.rows[i]->values[c] = values[i];
                              }
                          })
            .procedure<T>("ЗаполнитьЗначения", "FillValues", 1, 2,
                          [](T& t, Interpreter&, Args x) {
                              std::vector<size_t> cols =
                                  columnList(t, x.size() > 1 ? x[1] : Value());
                              for (const auto& r : t.rows)
                                  for (size_t c : cols)
                                      r->values[c] = x[0];
                          })
            .function<T>("Итог", "Total", 1, 1,
                         [](T& t, Interpreter&, Args x) {
                             size_t c = t.columnIndex(x[0]);
                             Decimal sum;
                             for (const auto& r : t.rows)
                                 if (r->values[c].isNumber()) sum = sum + r->values[c].asNumber();
                             return Value::number(sum);
                         })
            .procedure<T>("Свернуть", "GroupBy", 1, 2,
                          [](T& t, Interpreter&, Args x) {
                              t.collapse(namedColumns(t, x[0]), x.size() > 1
                                                                    ? namedColumns(t, x[1])
                                                                    : std::vector<size_t>{});
                          })
            .procedure<T>("Сортировать", "Sort", 1, 1,
                          [](T& t, Interpreter&, Args x) { sortTable(t, strArg(x, 0)); })
            .function<T>("Скопировать", "Copy", 0, 2,
                         [](T& t, Interpreter&, Args x) {
                             std::vector<std::shared_ptr<TableRow>> rows;
                             if (given(x, 0)) {
                                 if (auto* filter = dynamic_cast<StructureObject*>(
                                         x[0].isObject() ? x[0].asObject().get() : nullptr)) {
                                     for (const auto& r : t.rows)
                                         if (rowMatches(*r, t, *filter)) rows.push_back(r);
                                 } else {
                                     for (const Value& v : arrayItems(x[0])) {
                                         auto r = v.isObject()
                                                      ? std::dynamic_pointer_cast<R>(v.asObject())
                                                      : nullptr;
                                         if (!r || r->table().get() != &t) badArgument(0);
                                         rows.push_back(r->data());
                                     }
                                 }
                             } else {
                                 rows = t.rows;
                             }
                             std::vector<size_t> cols =
                                 columnList(t, x.size() > 1 ? x[1] : Value());
                             return Value::object(copyTable(t, rows, cols));
                         })
            .function<T>("ВыбратьСтроку", "ChooseRow", 0, 2, [](T& t, Interpreter& in, Args x) {
                std::optional<size_t> initial;
                if (given(x, 1)) {
                    const TableRow* row = rowData(x[1]);
                    for (size_t i = 0; i < t.rows.size(); ++i)
                        if (row && t.rows[i].get() == row) initial = i;
                    if (!initial) raise("Строка не принадлежит таблице значений");
                }
                std::vector<Str> shown;
                shown.reserve(t.rows.size());
                for (const auto& r : t.rows)
                    shown.push_back(rowPresentation(*r));
                auto picked = in.services().get<UserInterface>().chooseItem(
                    U"ВыбратьСтроку", given(x, 0) ? strArg(x, 0) : Str(), shown, initial);
                return picked ? t.rowValue(t.rows[*picked]) : Value();
            });
        return true;
    }();
    (void)described;
    return info;
}

bool ColumnsObject::getDynamic(const Str& folded, Value& out) {
    int i = table().findColumn(folded);
    if (i < 0) return false;
    out = Value::object(table().columns[static_cast<size_t>(i)]);
    return true;
}

Value ColumnsObject::getIndexed(const Value& key) {
    return Value::object(table().columns[table().columnIndex(key)]);
}

std::unique_ptr<Iterator> ColumnsObject::iterate() {
    return makeIterator(table_, [](T& t, size_t i, Value& out) {
        if (i >= t.columns.size()) return false;
        out = Value::object(t.columns[i]);
        return true;
    });
}

void v8::registerValueTable(Interpreter& in) {
    for (const ClassInfo* c : {&ColumnObject::cls(), &ColumnsObject::cls(), &RowObject::cls()})
        in.globals().addType(c->type());
    in.globals().addType(ValueTableObject::cls().type(),
                         [](Interpreter&, Args) { return makeValueTable(); });
}

} // namespace bsl
