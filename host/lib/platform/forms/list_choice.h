// A form's list and menu choices (ВыбратьИзСписка, ВыбратьИзМеню and, from
// 8.3, ПоказатьВыборИзСписка / ПоказатьВыборИзМеню): the person picks an item
// of a value list shown at an element. Shared by ordinary and managed forms.
#pragma once

#include "bsl/lang/interpreter.h"
#include "bsl/stdlib/args.h"

namespace bsl::forms {

enum class ChoiceShape { List, Menu };

// (Список, Элемент, НачальноеЗначение): the ЭлементСпискаЗначений picked,
// Неопределено when the person cancels.
Value chooseFromValueList(Interpreter& in, const Str& method, ChoiceShape shape, Args a);
// (ОписаниеОповещения, Список, Элемент, НачальноеЗначение): returns at once;
// the notification gets the item or Неопределено after the handler ends.
void showChoiceFromValueList(Interpreter& in, const Str& method, ChoiceShape shape, Args a);

} // namespace bsl::forms
