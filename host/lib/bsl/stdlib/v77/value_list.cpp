// СписокЗначений of 7.7: positions from 1, 1/0 answers, choices through the
// session's user interface, the current row of the list on a form.
#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/v77/collections77.h"

namespace bsl::v77 {

Str itemText(const Interpreter& in, const ValueListItem& item) {
    return item.text.empty() ? shownText(in, item.value) : item.text;
}

bool ValueList::contains(const Value& v) const {
    auto* inner = v.isObject() ? dynamic_cast<const Hierarchical*>(v.asObject().get()) : nullptr;
    for (const auto& item : items) {
        if (valuesEqual(item->value, v)) return true;
        if (inner && inner->isWithin(item->value)) return true;
    }
    return false;
}

namespace {

using L = ValueList;

[[noreturn]] void badPosition() {
    raise("Неверный номер позиции в списке значений");
}

// A position from 1 to the size (or one past it when `end` is allowed).
size_t position(const L& l, Args a, size_t i, bool end = false) {
    int64_t p = intArg(a, i);
    if (p < 1 || static_cast<size_t>(p) > l.items.size() + (end ? 1 : 0)) badPosition();
    return static_cast<size_t>(p - 1);
}

int64_t repeats(Args a, size_t i) {
    return given(a, i) ? std::max<int64_t>(intArg(a, i), 1) : 1;
}

std::shared_ptr<ValueListItem> makeItem(const Value& v, const Str& text) {
    auto item = std::make_shared<ValueListItem>();
    item->value = v;
    item->text = text;
    return item;
}

int64_t findValue(const L& l, const Value& v) {
    for (size_t i = 0; i < l.items.size(); ++i)
        if (valuesEqual(l.items[i]->value, v)) return static_cast<int64_t>(i) + 1;
    return 0;
}

void sortItems(L& l, Interpreter& in, Args a, bool byText) {
    bool desc = given(a, 0) && intArg(a, 0) != 0;
    std::stable_sort(l.items.begin(), l.items.end(), [&](const auto& x, const auto& y) {
        int c =
            byText ? itemText(in, *x).compare(itemText(in, *y)) : sortCompare(x->value, y->value);
        return desc ? c > 0 : c < 0;
    });
}

// "1, "два", 3" -> values; numbers and quoted strings, as ИзСтрокиСРазделителями reads them.
std::vector<Value> separatedValues(const Str& s) {
    std::vector<Value> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size()) break;
        if (s[i] == U'"') {
            Str text;
            ++i;
            while (i < s.size()) {
                if (s[i] == U'"') {
                    if (i + 1 < s.size() && s[i + 1] == U'"') {
                        text += U'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            out.push_back(Value::string(text));
        } else {
            size_t comma = s.find(U',', i);
            Str piece = trimBoth(s.substr(i, comma == Str::npos ? Str::npos : comma - i));
            auto d = Decimal::parse(toUtf8(piece));
            out.push_back(d ? Value::number(*d) : Value::string(piece));
            i = comma == Str::npos ? s.size() : comma;
        }
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i < s.size() && s[i] == U',') ++i;
    }
    return out;
}

Str separatedText(const Interpreter& in, const L& l) {
    Str out;
    for (size_t i = 0; i < l.items.size(); ++i) {
        if (i) out += U",";
        const Value& v = l.items[i]->value;
        if (v.isNumber()) {
            out += shownText(in, v);
        } else {
            out += U"\"";
            for (char32_t c : shownText(in, v)) {
                if (c == U'"') out += U'"';
                out += c;
            }
            out += U"\"";
        }
    }
    return out;
}

// ВыбратьЗначение: the person picks an item; 1 and the value (and its
// position) into the variables, 0 when cancelled.
Value chooseValue(L& l, Interpreter& in, Args a) {
    std::optional<size_t> initial;
    if (given(a, 2) && a[2].isNumber()) {
        int64_t p = intArg(a, 2);
        if (p >= 1 && static_cast<size_t>(p) <= l.items.size())
            initial = static_cast<size_t>(p - 1);
    }
    if (!initial && given(a, 0)) {
        int64_t p = findValue(l, a[0]);
        if (p > 0) initial = static_cast<size_t>(p - 1);
    }
    std::vector<Str> shown;
    shown.reserve(l.items.size());
    for (const auto& item : l.items)
        shown.push_back(itemText(in, *item));
    // Способ 1 and 2 (a menu, a small list by the field) are a pop-up menu.
    UserInterface& ui = in.services().get<UserInterface>();
    bool menu = given(a, 4) && intArg(a, 4) != 0;
    Str title = textArg(in, a, 1);
    auto picked = menu ? ui.chooseFromMenu(U"ВыбратьЗначение", title, shown, initial)
                       : ui.chooseItem(U"ВыбратьЗначение", title, shown, initial);
    if (!picked) return num(0);
    if (a.size() > 0) a[0] = l.items[*picked]->value;
    if (a.size() > 2) a[2] = num(static_cast<int64_t>(*picked) + 1);
    return num(1);
}

// Выгрузить(Приемник, НачПоз, Колич): into a list, or into a new last column
// of a table; an empty receiver becomes a new list.
void unloadList(L& l, Interpreter& in, Args a) {
    size_t from = given(a, 1) ? position(l, a, 1, true) : 0;
    size_t count = l.items.size() - std::min(from, l.items.size());
    if (given(a, 2))
        count = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(intArg(a, 2), 0)));
    if (a.empty()) raise("Недостаточно фактических параметров");
    if (a[0].isObject()) {
        if (auto* table = dynamic_cast<ValueTableObject*>(a[0].asObject().get())) {
            in.checkSize(std::max(table->rows.size(), count) * (table->columns.size() + 1));
            TableColumn column;
            size_t c = table->columns.size();
            table->insertColumn(column, c);
            for (size_t k = 0; k < count; ++k) {
                if (k >= table->rows.size()) table->insertRow(table->rows.size());
                table->rows[k]->values[c] = l.items[from + k]->value;
            }
            return;
        }
    }
    std::shared_ptr<ValueListObject> target;
    if (a[0].isObject()) target = std::dynamic_pointer_cast<ValueListObject>(a[0].asObject());
    if (!target) {
        if (!isFilled(a[0]) || a[0].isNumber()) {
            target = std::make_shared<ValueList>();
            a[0] = Value::object(target);
        } else {
            badArgument(0);
        }
    }
    // Assumption (docs/host.md): the receiving list takes the items in place of its own.
    in.checkSize(count);
    std::vector<std::shared_ptr<ValueListItem>> copied;
    for (size_t k = 0; k < count; ++k)
        copied.push_back(makeItem(l.items[from + k]->value, l.items[from + k]->text));
    if (target.get() == &l) return;
    target->items = std::move(copied);
    target->currentRow = 0;
}

} // namespace

const ClassInfo& ValueList::cls77() {
    static ClassInfo c("СписокЗначений", "ValueList");
    static bool described = [] {
        c.procedure<L>("ДобавитьЗначение", "AddValue", 1, 2,
                       [](L& l, Interpreter& in, Args a) {
                           if (a[0].isUndefined()) return; // an undefined value is not added
                           in.checkSize(l.items.size() + 1);
                           l.items.push_back(makeItem(a[0], textArg(in, a, 1)));
                       })
            .procedure<L>("ВставитьЗначение", "InsertValue", 2, 4,
                          [](L& l, Interpreter& in, Args a) {
                              size_t at = position(l, a, 0, true);
                              int64_t n = repeats(a, 3);
                              in.checkSize(l.items.size() + static_cast<size_t>(n));
                              for (int64_t k = 0; k < n; ++k)
                                  l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(at),
                                                 makeItem(a[1], textArg(in, a, 2)));
                          })
            .procedure<L>("УстановитьЗначение", "SetValue", 2, 4,
                          [](L& l, Interpreter& in, Args a) {
                              size_t at = position(l, a, 0);
                              size_t last =
                                  std::min(l.items.size(), at + static_cast<size_t>(repeats(a, 3)));
                              for (size_t k = at; k < last; ++k)
                                  l.items[k] = makeItem(a[1], textArg(in, a, 2));
                          })
            .procedure<L>("Установить", "Set", 2, 2,
                          [](L& l, Interpreter& in, Args a) {
                              Str text = textArg(in, a, 0);
                              for (auto& item : l.items)
                                  if (itemText(in, *item) == text) {
                                      item->value = a[1];
                                      return;
                                  }
                              in.checkSize(l.items.size() + 1);
                              l.items.push_back(makeItem(a[1], text));
                          })
            .function<L>(
                "ПолучитьЗначение", "GetValue", 1, 2,
                [](L& l, Interpreter& in, Args a) {
                    const ValueListItem& item = *l.items[position(l, a, 0)];
                    if (a.size() > 1) a[1] = str(itemText(in, item));
                    return item.value;
                },
                0b10)
            .function<L>("Получить", "Get", 1, 1,
                         [](L& l, Interpreter& in, Args a) {
                             Str text = textArg(in, a, 0);
                             for (const auto& item : l.items)
                                 if (itemText(in, *item) == text) return item->value;
                             return Value();
                         })
            .function<L>(
                "РазмерСписка", "GetListSize", 0, 0,
                [](L& l, Interpreter&, Args) { return num(static_cast<int64_t>(l.items.size())); })
            .function<L>("НайтиЗначение", "FindValue", 1, 1,
                         [](L& l, Interpreter&, Args a) { return num(findValue(l, a[0])); })
            .function<L>("Принадлежит", "Belong", 1, 1,
                         [](L& l, Interpreter&, Args a) { return num(l.contains(a[0]) ? 1 : 0); })
            .procedure<L>("УдалитьЗначение", "RemoveValue", 1, 2,
                          [](L& l, Interpreter&, Args a) {
                              size_t at = position(l, a, 0);
                              size_t n =
                                  std::min(l.items.size() - at, static_cast<size_t>(repeats(a, 1)));
                              auto first = l.items.begin() + static_cast<std::ptrdiff_t>(at);
                              l.items.erase(first, first + static_cast<std::ptrdiff_t>(n));
                              if (l.currentRow > l.items.size()) l.currentRow = l.items.size();
                          })
            .procedure<L>("УдалитьВсе", "RemoveAll", 0, 0,
                          [](L& l, Interpreter&, Args) {
                              l.items.clear();
                              l.currentRow = 0;
                          })
            .procedure<L>("Сортировать", "Sort", 0, 2,
                          [](L& l, Interpreter& in, Args a) { sortItems(l, in, a, false); })
            .procedure<L>("СортироватьПоПредставлению", "SortByPresent", 0, 1,
                          [](L& l, Interpreter& in, Args a) { sortItems(l, in, a, true); })
            .function<L>(
                "ВыбратьЗначение", "ChooseValue", 1, 5,
                [](L& l, Interpreter& in, Args a) { return chooseValue(l, in, a); }, 0b101)
            .function<L>("Пометка", "Check", 1, 2,
                         [](L& l, Interpreter&, Args a) {
                             ValueListItem& item = *l.items[position(l, a, 0)];
                             bool before = item.check;
                             if (given(a, 1)) item.check = intArg(a, 1) != 0;
                             return num(before ? 1 : 0);
                         })
            .function<L>("ТекущаяСтрока", "CurSel", 0, 1,
                         [](L& l, Interpreter&, Args a) {
                             auto before = static_cast<int64_t>(l.currentRow);
                             if (given(a, 0)) {
                                 int64_t row = intArg(a, 0);
                                 if (row < 0 || static_cast<size_t>(row) > l.items.size())
                                     badPosition();
                                 l.currentRow = static_cast<size_t>(row);
                             }
                             return num(before);
                         })
            .procedure<L>(
                "СдвинутьЗначение", "MoveValue", 2, 2,
                [](L& l, Interpreter&, Args a) {
                    size_t at = position(l, a, 1);
                    int64_t to = static_cast<int64_t>(at) + intArg(a, 0);
                    to = std::clamp<int64_t>(to, 0, static_cast<int64_t>(l.items.size()) - 1);
                    auto item = l.items[at];
                    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(at));
                    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(to), item);
                })
            .function<L>(
                "Выгрузить", "Unload", 1, 3,
                [](L& l, Interpreter& in, Args a) {
                    unloadList(l, in, a);
                    return Value();
                },
                0b1)
            .procedure<L>("ИзСтрокиСРазделителями", "FromSeparatedString", 1, 1,
                          [](L& l, Interpreter& in, Args a) {
                              std::vector<Value> values = separatedValues(textArg(in, a, 0));
                              in.checkSize(values.size());
                              l.items.clear();
                              for (Value& v : values)
                                  l.items.push_back(makeItem(v, Str()));
                          })
            .function<L>("ВСтрокуСРазделителями", "ToSeparatedString", 0, 0,
                         [](L& l, Interpreter& in, Args) { return str(separatedText(in, l)); });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::v77

namespace bsl {

void v77::registerValueList(Interpreter& in) {
    in.globals().addType(ValueList::cls77().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<ValueList>());
    });
}

} // namespace bsl
