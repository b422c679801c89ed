// The controls of a 7.7 dialog (Форма.<Имя>): label, button, edit (masked,
// multi-line, number, date), check box, combo box, list box, value table and
// group frame. Each answers Доступность, Видимость, Заголовок and Цвет, every
// one returning the setting it had; the person types, flags, chooses rows
// and cells, presses.
#pragma once

#include <optional>

#include "platform/forms/dialog/dialog_form.h"

namespace bsl {
class ValueListObject;
class ValueTableObject;
} // namespace bsl

namespace bsl::forms::dialog {

class DialogControl : public FormElement {
public:
    enum class Kind { Label, Button, Edit, CheckBox, ComboBox, ListBox, ValueTable, GroupFrame };

    DialogControl(std::weak_ptr<Form> form, const processing::FormElement& model);
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Kind kind() const { return kind_; }
    const Str& layer() const { return layer_; }
    DialogForm& dialog() const { return static_cast<DialogForm&>(form()); }

    std::optional<int64_t> color; // 7.7's RGB number; none: the automatic colour
    // What a label shows now: its caption, or its attribute's value.
    Str shownText() const;
    // A label's text or colour changed: what the person now sees.
    void shown();

    ValueListObject* list() const;
    ValueTableObject* table() const;

    void userType(const Str& text) override;
    void userChoose(const nlohmann::json& item) override;
    void userSetFlag(bool on) override;
    void userPress() override;
    void userSelectRow(const nlohmann::json& row) override;
    void userChooseCell(const nlohmann::json& row, const Str& column) override;
    nlohmann::json shownValue() const override;
    std::optional<nlohmann::json> shownChoiceList() const override;

private:
    // Sets the attribute; the on-change formula when it changed.
    void change(const Value& v);
    void runProperty(const char* formulaKey);
    size_t rowOf(const nlohmann::json& row, size_t count, const std::vector<Str>& shown) const;

    Kind kind_;
    Str layer_;
};

// A table's rows as shown: each row the presentations of its cells.
nlohmann::json shownRows(const ValueTableObject& table);

} // namespace bsl::forms::dialog
