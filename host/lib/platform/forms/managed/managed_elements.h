// The elements of a managed form as its module sees them (Элементы): fields,
// decorations, buttons, tables and groups of the logform layout. Fields have
// no value of their own: they show and change the attribute their DataPath
// names. Команды: the form's commands, run by the buttons bound to them.
#pragma once

#include "bsl/stdlib/collections.h"
#include "platform/forms/form.h"

namespace bsl::forms::managed {

class ManagedElement : public FormElement {
public:
    enum class Kind { Field, CheckBox, Radio, Decoration, LabelField, Button, Table, Group };

    ManagedElement(std::weak_ptr<Form> form, const processing::FormElement& model, Kind kind);
    static const ClassInfo& fieldCls();
    static const ClassInfo& decorationCls();
    static const ClassInfo& buttonCls();
    static const ClassInfo& tableCls();
    static const ClassInfo& groupCls();
    const ClassInfo& classInfo() const override;
    Kind kind() const { return kind_; }

    Value textColor;        // ЦветТекста (Неопределено: not set)
    Value choiceList;       // СписокВыбора of a field, made when first asked for
    Value currentRow;       // ТекущаяСтрока of a table
    bool hyperlink = false; // a decoration that takes clicks (Гиперссылка)

    ValueListObject& list();
    // The row object the table shows as current (ТекущиеДанные); Неопределено when none.
    Value currentData() const;
    // A label's text or colour set by a script: what the person now sees.
    void shown() const;

    void userType(const Str& text) override;
    void userChoose(const nlohmann::json& item) override;
    void userSetFlag(bool on) override;
    void userPress() override;
    void userSelectRow(const nlohmann::json& row) override;
    void userAddRow() override;
    void userStartChoice() override;
    nlohmann::json shownValue() const override;
    std::optional<nlohmann::json> shownChoiceList() const override;
    // A table's rows as shown: each row the presentations of its columns.
    nlohmann::json shownRows() const;

private:
    // Sets the value through the data path; ПриИзменении when it changed.
    void change(const Value& v);
    // Calls the element's handler of `event` with (Элемент, extra...); false
    // when the handler failed.
    bool fire(std::string_view event, std::vector<Value>& args);

    Kind kind_;
};

// Элементы: by name (Элементы.Имя), Найти(Имя), Для Каждого over the top level.
class ManagedItemsObject : public Object {
public:
    explicit ManagedItemsObject(std::shared_ptr<Form> form) : form_(std::move(form)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    Form& form() const { return *form_; }

private:
    std::shared_ptr<Form> form_;
};

// One command of the form (Команды.Имя): Имя, Заголовок, Действие.
class FormCommandObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Str name, title, action;
};

class FormCommandsObject : public Object {
public:
    explicit FormCommandsObject(std::shared_ptr<Form> form) : form_(std::move(form)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    // The command by name; Неопределено when the form has none.
    Value command(const Str& name) const;

private:
    std::shared_ptr<Form> form_;
};

// Makes the element of the model's logform kind; an unknown kind raises
// naming it.
std::shared_ptr<FormElement> makeManagedElement(const std::shared_ptr<Form>& form,
                                                const processing::FormElement& model);

} // namespace bsl::forms::managed
