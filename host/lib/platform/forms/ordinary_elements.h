// The elements of an ordinary form, each kind with its script class as the
// platform names it: ПолеВвода, Надпись, Кнопка, Флажок, Переключатель,
// ПолеВыбора, ПолеСписка, ТабличноеПоле (with its Колонка), КоманднаяПанель
// (with Подменю, Разделитель and its buttons); other kinds (Панель, Рамка...)
// are plain containers.
#pragma once

#include "platform/forms/form.h"

namespace bsl::forms {

// Members every ordinary element has: Имя, Видимость, Доступность, Данные...
class OrdinaryElement : public FormElement {
public:
    using FormElement::FormElement;
    // Calls the element's handler of `event` with the element first, then
    // `rest`; the arguments come back as the handler left them. false when
    // the handler failed (shown as an error).
    bool fire(std::string_view event, std::vector<Value>& rest);
    bool fire(std::string_view event);
};

// ПолеСписка and ТабличноеПоле: the rows the person sees.
class RowsElement : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    Value currentRow; // ТекущаяСтрока
    std::vector<Value> selectedRows;
};

} // namespace bsl::forms

namespace bsl::forms {

// A form opening shows its value tables: one "table" event per table field
// that shows a ТаблицаЗначений.
void recordTablesShown(const Form& form);

} // namespace bsl::forms
