// ТаблицаЗначений of 7.7: columns by number (from 1) or identifier, the
// current row whose cells read as the table's properties, selections with
// ВыбратьСтроки/ПолучитьСтроку, the row and column current on a form.
#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/v77/collections77.h"
#include "bsl/stdlib/v77/format77.h"

namespace bsl::v77 {

namespace {

using T = ValueTable;

[[noreturn]] void badRow() {
    raise("Неверный номер строки таблицы значений");
}
[[noreturn]] void badColumn(const Str& column) {
    raise(u("Неверный идентификатор колонки (") + column + U")");
}

} // namespace

size_t ValueTable::rowAt(const Value& number) const {
    if (!number.isNumber()) badRow();
    auto n = number.asNumber().truncate().toInt64();
    if (!n || *n < 1 || static_cast<size_t>(*n) > rows.size()) badRow();
    return static_cast<size_t>(*n - 1);
}

size_t ValueTable::columnAt(const Value& numberOrId) const {
    if (numberOrId.isNumber()) {
        auto n = numberOrId.asNumber().truncate().toInt64();
        if (!n || *n < 1 || static_cast<size_t>(*n) > columns.size())
            badColumn(fromUtf8(numberOrId.asNumber().toString()));
        return static_cast<size_t>(*n - 1);
    }
    Str id = trimBoth(bsl::presentation(numberOrId));
    int i = findColumn(foldName(id));
    if (i < 0) badColumn(id);
    return static_cast<size_t>(i);
}

bool ValueTable::getDynamic(const Str& folded, Value& out) {
    int c = findColumn(folded);
    if (c < 0) return false;
    if (lineNumber < 1 || static_cast<size_t>(lineNumber) > rows.size())
        raise("Нет текущей строки таблицы значений");
    out = rows[static_cast<size_t>(lineNumber - 1)]->values[static_cast<size_t>(c)];
    return true;
}

bool ValueTable::setDynamic(const Str& folded, const Value& value) {
    int c = findColumn(folded);
    if (c < 0) return false;
    if (lineNumber < 1 || static_cast<size_t>(lineNumber) > rows.size())
        raise("Нет текущей строки таблицы значений");
    rows[static_cast<size_t>(lineNumber - 1)]->values[static_cast<size_t>(c)] = value;
    return true;
}

namespace {

// The parameters of НоваяКолонка from argument `from` on: Тип, Длина,
// Точность, Заголовок, Ширина, Формат, Положение; those not given keep
// what `c` has.
void describeColumn(TableColumn& c, Interpreter& in, Args a, size_t from) {
    if (given(a, from)) c.valueType = str(trimBoth(textArg(in, a, from)));
    if (given(a, from + 1)) c.length = intArg(a, from + 1);
    if (given(a, from + 2)) c.precision = intArg(a, from + 2);
    if (given(a, from + 3)) c.title = textArg(in, a, from + 3);
    if (given(a, from + 4)) c.width = intArg(a, from + 4);
    if (given(a, from + 5)) c.format = textArg(in, a, from + 5);
    if (given(a, from + 6)) c.alignment = intArg(a, from + 6);
}

TableColumn newColumn(Interpreter& in, Args a, size_t from) {
    TableColumn c;
    if (given(a, 0)) c.name = trimBoth(textArg(in, a, 0));
    describeColumn(c, in, a, from);
    return c;
}

Value appendColumn(T& t, Interpreter& in, TableColumn c, size_t at) {
    in.checkSize((t.columns.size() + 1) * std::max<size_t>(t.rows.size(), 1));
    t.insertColumn(std::move(c), at);
    return num(static_cast<int64_t>(at) + 1);
}

// "А, 2, Б": column positions; an empty text is every column.
std::vector<size_t> columnsOf(const T& t, const Interpreter& in, Args a, size_t i) {
    std::vector<size_t> out;
    Str text = given(a, i) ? shownText(in, a[i]) : Str();
    if (trimBoth(text).empty()) {
        for (size_t c = 0; c < t.columns.size(); ++c)
            out.push_back(c);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(U',', pos);
        Str part = trimBoth(text.substr(pos, comma == Str::npos ? Str::npos : comma - pos));
        if (!part.empty()) {
            auto n = Decimal::parse(toUtf8(part));
            out.push_back(t.columnAt(n ? Value::number(*n) : Value::string(part)));
        }
        if (comma == Str::npos) break;
        pos = comma + 1;
    }
    return out;
}

void setCurrent(T& t, int64_t row) {
    t.lineNumber = row;
}

void afterRemoval(T& t) {
    auto size = static_cast<int64_t>(t.rows.size());
    if (t.lineNumber > size) t.lineNumber = size;
    if (t.currentRow > t.rows.size()) t.currentRow = t.rows.size();
}

// Сортировать("А+, Б-"): a sign before or after each column (+ ascending,
// - descending, * by the internal value, which here is the value itself).
void sortRows(T& t, const Str& spec) {
    struct Key {
        size_t column;
        bool desc;
    };
    std::vector<Key> keys;
    size_t pos = 0;
    for (;;) {
        size_t comma = spec.find(U',', pos);
        Str part = trimBoth(spec.substr(pos, comma == Str::npos ? Str::npos : comma - pos));
        if (!part.empty()) {
            bool desc = false;
            auto isSign = [](char32_t c) { return c == U'+' || c == U'-' || c == U'*'; };
            if (isSign(part.front())) {
                desc = part.front() == U'-';
                part = trimBoth(part.substr(1));
            } else if (isSign(part.back())) {
                desc = part.back() == U'-';
                part = trimBoth(part.substr(0, part.size() - 1));
            }
            auto n = Decimal::parse(toUtf8(part));
            keys.push_back({t.columnAt(n ? Value::number(*n) : Value::string(part)), desc});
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

// The rows from НачСтрока to КонСтрока (from 1, both optional).
std::pair<size_t, size_t> rowRange(const T& t, Args a, size_t i) {
    size_t first = given(a, i) ? t.rowAt(a[i]) : 0;
    size_t last = given(a, i + 1) ? t.rowAt(a[i + 1]) + 1 : t.rows.size();
    return {first, std::max(first, last)};
}

// Выгрузить(Приемник, НачСтрока, КонСтрока, Колонки): the cells into a table
// (its columns replaced) or, one column's, into a list; an empty receiver
// becomes a new table.
void unloadTable(T& t, Interpreter& in, Args a) {
    auto [first, last] = rowRange(t, a, 1);
    std::vector<size_t> cols = columnsOf(t, in, a, 3);
    in.checkSize((last - first) * std::max<size_t>(cols.size(), 1));
    if (a[0].isObject()) {
        if (auto* list = dynamic_cast<ValueListObject*>(a[0].asObject().get())) {
            size_t c = cols.empty() ? 0 : cols.front();
            if (c >= t.columns.size()) return;
            in.checkSize(list->items.size() + (last - first));
            for (size_t r = first; r < last; ++r)
                list->add(t.rows[r]->values[c]);
            return;
        }
    }
    std::shared_ptr<ValueTableObject> target;
    if (a[0].isObject()) target = std::dynamic_pointer_cast<ValueTableObject>(a[0].asObject());
    if (!target) {
        if (isFilled(a[0]) && !a[0].isNumber()) badArgument(0);
        target = std::make_shared<ValueTable>();
        a[0] = Value::object(target);
    }
    if (target.get() == &t) return;
    target->clearRows();
    while (!target->columns.empty())
        target->removeColumn(target->columns.size() - 1);
    for (size_t c : cols)
        target->insertColumn(t.columns[c]->data, target->columns.size());
    for (size_t r = first; r < last; ++r) {
        auto row = target->insertRow(target->rows.size());
        for (size_t k = 0; k < cols.size(); ++k)
            row->values[k] = t.rows[r]->values[cols[k]];
    }
    if (auto* t77 = dynamic_cast<ValueTable*>(target.get())) t77->lineNumber = 0;
}

// ВыбратьСтроку(Строка, Заголовок, Таймаут): 1 and the row's number into the
// variable, 0 when cancelled.
Value chooseRow(T& t, Interpreter& in, Args a) {
    std::optional<size_t> initial;
    if (given(a, 0) && a[0].isNumber()) {
        auto n = a[0].asNumber().truncate().toInt64();
        if (n && *n >= 1 && static_cast<size_t>(*n) <= t.rows.size())
            initial = static_cast<size_t>(*n - 1);
    }
    std::vector<Str> shown;
    shown.reserve(t.rows.size());
    for (const auto& row : t.rows) {
        Str line;
        bool first = true;
        for (size_t c = 0; c < row->values.size(); ++c) {
            if (!t.columns[c]->data.visible) continue;
            if (!first) line += U" | ";
            first = false;
            const TableColumn& column = t.columns[c]->data;
            line += column.format.empty() ? shownText(in, row->values[c])
                                          : formatValue(in, row->values[c], column.format);
        }
        shown.push_back(line);
    }
    auto picked = in.services().get<UserInterface>().chooseItem(U"ВыбратьСтроку", textArg(in, a, 1),
                                                                shown, initial);
    if (!picked) return num(0);
    if (!a.empty()) a[0] = num(static_cast<int64_t>(*picked) + 1);
    return num(1);
}

Value findValue(T& t, Args a) {
    std::optional<size_t> onlyRow, onlyColumn;
    if (given(a, 1) && a[1].isNumber() && !a[1].asNumber().isZero()) onlyRow = t.rowAt(a[1]);
    if (given(a, 2) && !(a[2].isNumber() && a[2].asNumber().isZero()))
        onlyColumn = t.columnAt(a[2]);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        if (onlyRow && r != *onlyRow) continue;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (onlyColumn && c != *onlyColumn) continue;
            if (!valuesEqual(t.rows[r]->values[c], a[0])) continue;
            if (a.size() > 1) a[1] = num(static_cast<int64_t>(r) + 1);
            if (a.size() > 2) a[2] = num(static_cast<int64_t>(c) + 1);
            return num(1);
        }
    }
    return num(0);
}

void fill(T& t, Interpreter& in, Args a) {
    auto [first, last] = rowRange(t, a, 1);
    std::vector<size_t> cols = columnsOf(t, in, a, 3);
    for (size_t r = first; r < last; ++r)
        for (size_t c : cols)
            t.rows[r]->values[c] = a[0];
}

Value columnParameters(T& t, Interpreter&, Args a) {
    size_t c = t.columnAt(a[0]);
    const TableColumn& d = t.columns[c]->data;
    const Value values[] = {d.valueType.isUndefined() ? str(Str()) : d.valueType,
                            num(d.length),
                            num(d.precision),
                            str(d.title),
                            num(d.width),
                            str(d.format),
                            num(d.alignment)};
    for (size_t k = 0; k < 7 && k + 1 < a.size(); ++k)
        a[k + 1] = values[k];
    // A number asked gives the identifier, an identifier the number.
    return a[0].isNumber() ? str(d.name) : num(static_cast<int64_t>(c) + 1);
}

} // namespace

const ClassInfo& ValueTable::cls77() {
    static ClassInfo info("ТаблицаЗначений", "ValueTable");
    static bool described = [] {
        info.property<T>("НомерСтроки", "LineNum", [](T& t) { return num(t.lineNumber); })
            .function<T>("НоваяКолонка", "NewColumn", 0, 8,
                         [](T& t, Interpreter& in, Args a) {
                             return appendColumn(t, in, newColumn(in, a, 1), t.columns.size());
                         })
            .function<T>("ВставитьКолонку", "InsertColumn", 0, 9,
                         [](T& t, Interpreter& in, Args a) {
                             size_t at = t.columns.size();
                             if (given(a, 1)) {
                                 int64_t n = intArg(a, 1);
                                 if (n < 1 || static_cast<size_t>(n) > t.columns.size() + 1)
                                     badColumn(fromUtf8(std::to_string(n)));
                                 at = static_cast<size_t>(n - 1);
                             }
                             return appendColumn(t, in, newColumn(in, a, 2), at);
                         })
            .procedure<T>("УдалитьКолонку", "DeleteColumn", 1, 1,
                          [](T& t, Interpreter&, Args a) { t.removeColumn(t.columnAt(a[0])); })
            .procedure<T>("УстановитьПараметрыКолонки", "SetColumnParameters", 1, 8,
                          [](T& t, Interpreter& in, Args a) {
                              describeColumn(t.columns[t.columnAt(a[0])]->data, in, a, 1);
                          })
            .function<T>("ПолучитьПараметрыКолонки", "GetColumnParameters", 1, 8, columnParameters,
                         0b11111110)
            .function<T>("КоличествоКолонок", "ColumnCount", 0, 1,
                         [](T& t, Interpreter& in, Args a) {
                             auto before = static_cast<int64_t>(t.columns.size());
                             if (given(a, 0)) {
                                 auto n = static_cast<size_t>(std::max<int64_t>(intArg(a, 0), 0));
                                 in.checkSize(n * std::max<size_t>(t.rows.size(), 1));
                                 while (t.columns.size() > n)
                                     t.removeColumn(t.columns.size() - 1);
                                 while (t.columns.size() < n)
                                     t.insertColumn(TableColumn{}, t.columns.size());
                             }
                             return num(before);
                         })
            .function<T>("КоличествоСтрок", "LinesCnt", 0, 1,
                         [](T& t, Interpreter& in, Args a) {
                             auto before = static_cast<int64_t>(t.rows.size());
                             if (given(a, 0)) {
                                 auto n = static_cast<size_t>(std::max<int64_t>(intArg(a, 0), 0));
                                 in.checkSize(n * std::max<size_t>(t.columns.size(), 1));
                                 while (t.rows.size() > n)
                                     t.removeRow(t.rows.size() - 1);
                                 while (t.rows.size() < n)
                                     t.insertRow(t.rows.size());
                                 afterRemoval(t);
                             }
                             return num(before);
                         })
            .procedure<T>("НоваяСтрока", "NewLine", 0, 1,
                          [](T& t, Interpreter& in, Args a) {
                              size_t at = t.rows.size();
                              if (given(a, 0)) {
                                  int64_t n = intArg(a, 0);
                                  if (n < 1 || static_cast<size_t>(n) > t.rows.size() + 1) badRow();
                                  at = static_cast<size_t>(n - 1);
                              }
                              in.checkSize((t.rows.size() + 1) *
                                           std::max<size_t>(t.columns.size(), 1));
                              t.insertRow(at);
                              setCurrent(t, static_cast<int64_t>(at) + 1);
                          })
            .procedure<T>("УдалитьСтроку", "DeleteLine", 0, 1,
                          [](T& t, Interpreter&, Args a) {
                              size_t r = given(a, 0) ? t.rowAt(a[0]) : t.rowAt(num(t.lineNumber));
                              t.removeRow(r);
                              // the rows after it move up; the current one stays put
                              if (t.lineNumber > static_cast<int64_t>(r) + 1) --t.lineNumber;
                              if (t.nextSelected > static_cast<int64_t>(r) + 1) --t.nextSelected;
                              afterRemoval(t);
                          })
            .procedure<T>("УдалитьСтроки", "DeleteLines", 0, 0,
                          [](T& t, Interpreter&, Args) {
                              t.clearRows();
                              t.lineNumber = 0;
                              t.currentRow = 0;
                              t.nextSelected = 1;
                          })
            .procedure<T>("ВыбратьСтроки", "SelectLines", 0, 0,
                          [](T& t, Interpreter&, Args) { t.nextSelected = 1; })
            .function<T>("ПолучитьСтроку", "GetLine", 0, 0,
                         [](T& t, Interpreter&, Args) {
                             if (t.nextSelected < 1 ||
                                 static_cast<size_t>(t.nextSelected) > t.rows.size())
                                 return num(0);
                             setCurrent(t, t.nextSelected++);
                             return num(1);
                         })
            .procedure<T>("ПолучитьСтрокуПоНомеру", "GetLineByNumber", 1, 1,
                          [](T& t, Interpreter&, Args a) {
                              setCurrent(t, static_cast<int64_t>(t.rowAt(a[0])) + 1);
                          })
            .procedure<T>("СдвинутьСтроку", "MoveLine", 1, 2,
                          [](T& t, Interpreter&, Args a) {
                              size_t r = given(a, 1) ? t.rowAt(a[1]) : t.rowAt(num(t.lineNumber));
                              int64_t to =
                                  std::clamp<int64_t>(static_cast<int64_t>(r) + intArg(a, 0), 0,
                                                      static_cast<int64_t>(t.rows.size()) - 1);
                              auto row = t.rows[r];
                              t.rows.erase(t.rows.begin() + static_cast<std::ptrdiff_t>(r));
                              t.rows.insert(t.rows.begin() + to, row);
                          })
            .procedure<T>("УстановитьЗначение", "SetValue", 3, 3,
                          [](T& t, Interpreter&, Args a) {
                              t.rows[t.rowAt(a[0])]->values[t.columnAt(a[1])] = a[2];
                          })
            .function<T>("ПолучитьЗначение", "GetValue", 2, 2,
                         [](T& t, Interpreter&, Args a) {
                             return t.rows[t.rowAt(a[0])]->values[t.columnAt(a[1])];
                         })
            .function<T>(
                "НайтиЗначение", "FindValue", 1, 3,
                [](T& t, Interpreter&, Args a) { return findValue(t, a); }, 0b110)
            .procedure<T>("Сортировать", "Sort", 1, 2,
                          [](T& t, Interpreter& in, Args a) { sortRows(t, textArg(in, a, 0)); })
            .procedure<T>("Очистить", "Clear", 0, 0,
                          [](T& t, Interpreter&, Args) {
                              t.clearRows();
                              while (!t.columns.empty())
                                  t.removeColumn(t.columns.size() - 1);
                              t.lineNumber = 0;
                              t.currentRow = t.currentColumn = 0;
                              t.nextSelected = 1;
                          })
            .function<T>("Итог", "Total", 1, 1,
                         [](T& t, Interpreter&, Args a) {
                             size_t c = t.columnAt(a[0]);
                             Decimal sum;
                             for (const auto& r : t.rows)
                                 if (r->values[c].isNumber()) sum = sum + r->values[c].asNumber();
                             return Value::number(sum);
                         })
            .procedure<T>("Заполнить", "Fill", 1, 4,
                          [](T& t, Interpreter& in, Args a) { fill(t, in, a); })
            .procedure<T>("Свернуть", "GroupBy", 1, 2,
                          [](T& t, Interpreter& in, Args a) {
                              std::vector<size_t> sums;
                              if (given(a, 1) && !trimBoth(textArg(in, a, 1)).empty())
                                  sums = columnsOf(t, in, a, 1);
                              t.collapse(columnsOf(t, in, a, 0), sums);
                              t.lineNumber = 0;
                              t.currentRow = 0;
                          })
            .function<T>(
                "Выгрузить", "Unload", 1, 4,
                [](T& t, Interpreter& in, Args a) {
                    unloadTable(t, in, a);
                    return Value();
                },
                0b1)
            .procedure<T>("Загрузить", "Load", 1, 1,
                          [](T& t, Interpreter& in, Args a) {
                              auto& source = objectArg<ValueTableObject>(a, 0);
                              if (&source == &t) return;
                              in.checkSize(source.rows.size() *
                                           std::max<size_t>(source.columns.size(), 1));
                              std::vector<Value> receiver = {Value::object(t.shared_from_this())};
                              auto* from = dynamic_cast<ValueTable*>(&source);
                              if (!from) badArgument(0);
                              unloadTable(*from, in, Args(receiver));
                              t.lineNumber = 0;
                              t.currentRow = 0;
                          })
            .function<T>("ТекущаяСтрока", "CurrentLine", 0, 1,
                         [](T& t, Interpreter&, Args a) {
                             auto before = static_cast<int64_t>(t.currentRow);
                             if (given(a, 0)) t.currentRow = t.rowAt(a[0]) + 1;
                             return num(before);
                         })
            .function<T>(
                "ТекущаяКолонка", "CurrentColumn", 0, 2,
                [](T& t, Interpreter&, Args a) {
                    Value before = t.currentColumn >= 1 && t.currentColumn <= t.columns.size()
                                       ? str(t.columns[t.currentColumn - 1]->data.name)
                                       : str(Str());
                    if (given(a, 0)) t.currentColumn = t.columnAt(a[0]) + 1;
                    if (a.size() > 1) a[1] = num(static_cast<int64_t>(t.currentColumn));
                    return before;
                },
                0b10)
            .procedure<T>("ВидимостьКолонки", "ColumnVisibility", 1, 3,
                          [](T& t, Interpreter& in, Args a) {
                              bool visible = !given(a, 1) || intArg(a, 1) != 0;
                              for (size_t c : columnsOf(t, in, a, 0))
                                  t.columns[c]->data.visible = visible;
                          })
            .function<T>(
                "ВыбратьСтроку", "ChooseLine", 0, 3,
                [](T& t, Interpreter& in, Args a) { return chooseRow(t, in, a); }, 0b1);
        return true;
    }();
    (void)described;
    return info;
}

} // namespace bsl::v77

namespace bsl {

void v77::registerValueTable(Interpreter& in) {
    in.globals().addType(ValueTable::cls77().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<ValueTable>());
    });
}

} // namespace bsl
