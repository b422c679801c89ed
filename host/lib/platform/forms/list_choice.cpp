#include "platform/forms/list_choice.h"

#include "bsl/core/conversions.h"
#include "bsl/lang/services.h"
#include "bsl/stdlib/collections.h"
#include "platform/ui/dialogs.h"

namespace bsl::forms {

namespace {

std::shared_ptr<ValueListObject> valueListArg(Args a, size_t at, const Str& method) {
    if (at < a.size() && a[at].isObject())
        if (auto list = std::dynamic_pointer_cast<ValueListObject>(a[at].asObject())) return list;
    (void)method;
    raise(u("Неверный тип параметра (" + std::to_string(at + 1) + ")"));
}

std::optional<size_t> pick(Interpreter& in, const Str& method, ChoiceShape shape,
                           const ValueListObject& list, const Value& initial) {
    std::vector<ui::ChoiceItem> items;
    std::optional<size_t> start;
    for (size_t i = 0; i < list.items.size(); ++i) {
        const auto& item = list.items[i];
        items.push_back({item->value, item->presentation()});
        // The initial value is an item of the list or one of its values.
        if (!start && initial.isObject() && initial.asObject() == item) start = i;
        if (!start && !initial.isUndefined() && !initial.isObject() &&
            valuesEqual(initial, item->value))
            start = i;
    }
    ui::Dialogs dialogs(in);
    return shape == ChoiceShape::List ? dialogs.chooseFromList(method, Str(), items, start)
                                      : dialogs.chooseFromMenu(method, Str(), items, start);
}

} // namespace

Value chooseFromValueList(Interpreter& in, const Str& method, ChoiceShape shape, Args a) {
    auto list = valueListArg(a, 0, method);
    auto picked = pick(in, method, shape, *list, a.size() > 2 ? a[2] : Value());
    return picked ? Value::object(list->items[*picked]) : Value();
}

void showChoiceFromValueList(Interpreter& in, const Str& method, ChoiceShape shape, Args a) {
    auto list = valueListArg(a, 1, method);
    auto picked = pick(in, method, shape, *list, a.size() > 3 ? a[3] : Value());
    in.services().get<UserInterface>().notifyLater(
        a[0], picked ? Value::object(list->items[*picked]) : Value());
}

} // namespace bsl::forms
