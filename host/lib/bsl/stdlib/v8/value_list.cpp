// СписокЗначений of 8.x: values with presentations, marks and pictures.
#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/system_enums.h"

namespace bsl {

namespace {

using L = ValueListObject;
using I = ValueListItem;

std::shared_ptr<I> makeItem(Args x, size_t from) {
    auto item = std::make_shared<I>();
    item->value = from < x.size() ? x[from] : Value();
    item->text = strArg(x, from + 1);
    item->check = given(x, from + 2) ? toBoolean(x[from + 2]) : false;
    item->picture = from + 3 < x.size() ? x[from + 3] : Value();
    return item;
}

size_t itemPosition(L& l, const Value& v) {
    if (v.isObject()) {
        for (size_t i = 0; i < l.items.size(); ++i)
            if (l.items[i] == v.asObject()) return i;
        raise("Элемент не принадлежит списку значений");
    }
    return l.checkedIndex(v);
}

void sortBy(L& l, const Value& direction, bool byText) {
    bool desc = isEnumValue(direction, U"Убыв");
    std::stable_sort(l.items.begin(), l.items.end(), [&](const auto& a, const auto& b) {
        int c =
            byText ? a->presentation().compare(b->presentation()) : sortCompare(a->value, b->value);
        return desc ? c > 0 : c < 0;
    });
}

// The person picks an item of the list: the title and the initial item are
// the arguments from `first` on.
std::optional<size_t> chooseItem(L& l, Interpreter& in, const Str& dialog, Args x, size_t first) {
    std::optional<size_t> initial;
    if (given(x, first + 1)) initial = itemPosition(l, x[first + 1]);
    std::vector<Str> shown;
    for (const auto& item : l.items)
        shown.push_back(item->presentation());
    return in.services().get<UserInterface>().chooseItem(dialog, strArg(x, first), shown, initial);
}

} // namespace

const ClassInfo& ValueListItem::cls() {
    static ClassInfo c("ЭлементСпискаЗначений", "ValueListItem");
    static bool described = [] {
        c.property<ValueListItem>(
             "Значение", "Value", [](ValueListItem& i) { return i.value; },
             [](ValueListItem& i, const Value& v) { i.value = v; })
            .property<ValueListItem>(
                "Представление", "Presentation",
                [](ValueListItem& i) { return Value::string(i.text); },
                [](ValueListItem& i, const Value& v) { i.text = bsl::presentation(v); })
            .property<ValueListItem>(
                "Пометка", "Check", [](ValueListItem& i) { return Value::boolean(i.check); },
                [](ValueListItem& i, const Value& v) { i.check = toBoolean(v); })
            .property<ValueListItem>(
                "Картинка", "Picture", [](ValueListItem& i) { return i.picture; },
                [](ValueListItem& i, const Value& v) { i.picture = v; });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ValueListObject::cls() {
    static ClassInfo c("СписокЗначений", "ValueList");
    static bool described = [] {
        c.function<L>("Добавить", "Add", 0, 4,
                      [](L& l, Interpreter& in, Args x) {
                          in.checkSize(l.items.size() + 1);
                          l.items.push_back(makeItem(x, 0));
                          return Value::object(l.items.back());
                      })
            .function<L>("Вставить", "Insert", 1, 5,
                         [](L& l, Interpreter& in, Args x) {
                             size_t at = l.checkedIndex(x[0], true);
                             in.checkSize(l.items.size() + 1);
                             auto item = makeItem(x, 1);
                             l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(at),
                                            item);
                             return Value::object(item);
                         })
            .procedure<L>("Удалить", "Delete", 1, 1,
                          [](L& l, Interpreter&, Args x) {
                              size_t at = itemPosition(l, x[0]);
                              l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(at));
                          })
            .function<L>(
                "Количество", "Count", 0, 0,
                [](L& l, Interpreter&, Args) { return num(static_cast<int64_t>(l.items.size())); })
            .procedure<L>("Очистить", "Clear", 0, 0,
                          [](L& l, Interpreter&, Args) { l.items.clear(); })
            .function<L>("Получить", "Get", 1, 1,
                         [](L& l, Interpreter&, Args x) { return l.getIndexed(x[0]); })
            .function<L>("Индекс", "IndexOf", 1, 1,
                         [](L& l, Interpreter&, Args x) {
                             for (size_t i = 0; i < l.items.size(); ++i)
                                 if (x[0].isObject() && l.items[i] == x[0].asObject())
                                     return num(static_cast<int64_t>(i));
                             return num(-1);
                         })
            .function<L>("НайтиПоЗначению", "FindByValue", 1, 1,
                         [](L& l, Interpreter&, Args x) {
                             for (const auto& item : l.items)
                                 if (valuesEqual(item->value, x[0])) return Value::object(item);
                             return Value();
                         })
            .function<L>("ВыгрузитьЗначения", "UnloadValues", 0, 0,
                         [](L& l, Interpreter&, Args) {
                             std::vector<Value> values;
                             for (const auto& item : l.items)
                                 values.push_back(item->value);
                             return makeArray(std::move(values));
                         })
            .procedure<L>("ЗагрузитьЗначения", "LoadValues", 1, 1,
                          [](L& l, Interpreter&, Args x) {
                              std::vector<Value> values = arrayItems(x[0]);
                              l.items.clear();
                              for (const Value& v : values)
                                  l.add(v);
                          })
            .procedure<L>(
                "СортироватьПоЗначению", "SortByValue", 0, 1,
                [](L& l, Interpreter&, Args x) { sortBy(l, x.empty() ? Value() : x[0], false); })
            .procedure<L>(
                "СортироватьПоПредставлению", "SortByPresentation", 0, 1,
                [](L& l, Interpreter&, Args x) { sortBy(l, x.empty() ? Value() : x[0], true); })
            .function<L>("Скопировать", "Copy", 0, 0,
                         [](L& l, Interpreter&, Args) {
                             auto copy = std::make_shared<L>();
                             for (const auto& item : l.items)
                                 copy->add(item->value, item->text, item->check, item->picture);
                             return Value::object(copy);
                         })
            .function<L>("ВыбратьЭлемент", "ChooseItem", 0, 2,
                         [](L& l, Interpreter& in, Args x) {
                             auto picked = chooseItem(l, in, U"ВыбратьЭлемент", x, 0);
                             return picked ? Value::object(l.items[*picked]) : Value();
                         })
            .procedure<L>("ПоказатьВыборЭлемента", "ShowChooseItem", 1, 3,
                          [](L& l, Interpreter& in, Args x) {
                              auto picked = chooseItem(l, in, U"ПоказатьВыборЭлемента", x, 1);
                              in.services().get<UserInterface>().notifyLater(
                                  x[0], picked ? Value::object(l.items[*picked]) : Value());
                          });
        return true;
    }();
    (void)described;
    return c;
}

void v8::registerValueList(Interpreter& in) {
    in.globals().addType(ValueListItem::cls().type());
    in.globals().addType(ValueListObject::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<ValueListObject>());
    });
}

} // namespace bsl
