// The dialog of a 7.7 external report: one window whose controls are its
// attributes, shown in layers (one or more at a time). The module sees the
// attributes by name and Форма; Форма gives the controls by name
// (Форма.<Имя>), ИспользоватьСлой, Заголовок, Параметр and a Закрыть that
// acts once the running procedure has ended. A control's formula (a button's
// action, an on-change action) is a statement run as if written in the
// module: its procedures, variables and attributes. Events are the module's
// procedures ПриОткрытии, ПриЗакрытии, ОбработкаПодбора.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/forms/form.h"
#include "platform/processing/report.h"

namespace bsl::forms::dialog {

class DialogForm;

// What the module and the formulas see unqualified: the dialog's attributes
// and Форма; the formulas also the module's variables and procedures.
class DialogContext : public Object {
public:
    explicit DialogContext(DialogForm& form) : form_(form) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    const MethodDef* findDynamicMethod(const Str& folded) override;
    DialogForm& form() const { return form_; }

private:
    DialogForm& form_;
    std::vector<std::unique_ptr<MethodDef>> methods_;
};

class DialogForm : public Form {
public:
    DialogForm(Interpreter& in, std::shared_ptr<const processing::Report> report);
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    // Форма.<Имя>: the control.
    bool getDynamic(const Str& folded, Value& out) override;

    const processing::Report& report() const { return *report_; }
    // "ВнешнийОтчет.<Имя>.Форма".
    Str fullName() const override;
    // Its module is named as the form: "ВнешнийОтчет.<Имя>.Форма".
    Str moduleName() const override;
    bool elementShown(const FormElement& e) const override;
    std::string hiddenReason(const FormElement& e) const override;
    Str formHandler(std::string_view event) const override;
    // Opening: the module body has run when the form was made; ПриОткрытии
    // runs and СтатусВозврата(0) there refuses the opening.
    bool open(bool modal = false) override;
    void release() override;

    // Форма.ИспользоватьСлой(Слои, Режим): 0 hides the named layers, 1 shows
    // them beside those shown, 2 shows only them. Raises for a layer the
    // dialog lacks.
    void useLayers(const Str& names, int mode);
    const std::vector<Str>& shownLayers() const { return shown_; }
    // Форма.Закрыть(): now when no procedure of the form runs, else once it ends.
    void requestClose();

    // Runs a control's formula as a handler of the form; false when it
    // failed (the error is shown).
    bool runFormula(const Str& formula);
    // An attribute changed through the module or a formula: the labels that
    // show it record what they show now.
    void attributeChanged(const Str& folded);
    // Records a "label" event for a label showing `text` in `color`, unless
    // it is what the label last showed.
    void labelShown(const FormElement& label, const Str& text, const nlohmann::json& color);

    // The shape of what formulas see: attributes, Форма, the module's
    // variables and procedures.
    ContextShape formulaShape() const;

protected:
    std::shared_ptr<FormElement> makeElement(const processing::FormElement& model) override;
    std::vector<ContextShape> moduleShapes() const override;
    std::vector<ObjectRef> moduleContexts() override;
    void handlersEnded() override;

private:
    void recordLayers();

    std::shared_ptr<const processing::Report> report_;
    std::shared_ptr<DialogContext> context_;
    std::vector<Str> shown_;
    bool layersRecorded_ = false;
    bool closePending_ = false;
    std::map<Str, std::shared_ptr<const Module>> formulas_;
    std::map<const FormElement*, std::pair<std::string, nlohmann::json>> labels_;
    // The label event last recorded: whose, during which handler run, and
    // how long the transcript was then.
    struct LastLabel {
        const FormElement* element = nullptr;
        size_t run = 0, at = 0;
    } lastLabel_;
    size_t handlerRuns_ = 0; // outermost handlers ended
};

// The status a 7.7 event handler returns with СтатусВозврата(0|1); reset
// before each event that asks for it.
struct ReturnStatus {
    std::optional<int> value;
};

} // namespace bsl::forms::dialog
