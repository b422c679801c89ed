// The ordinary (8.1-style) form: script class "Форма" with ЭтаФорма,
// ЭлементыФормы, Открыть/ОткрытьМодально/Закрыть, РежимВыбора... Its module
// sees the form and then the processing object unqualified, as the platform
// lets an ordinary form's module use the processing's attributes.
#pragma once

#include "platform/forms/form.h"

namespace bsl::forms {

class OrdinaryForm : public Form {
public:
    using Form::Form;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;
    // Opening also shows the value tables of its table fields.
    bool open(bool modal = false) override;
    // The module's exported procedures and functions are methods of the form:
    // another module calls them on the form it got (ПолучитьФорму(...).Имя()).
    const MethodDef* findDynamicMethod(const Str& folded) override;
    void release() override;

protected:
    std::shared_ptr<FormElement> makeElement(const processing::FormElement& model) override;
    std::vector<ContextShape> moduleShapes() const override;
    std::vector<ObjectRef> moduleContexts() override;

private:
    std::vector<std::unique_ptr<MethodDef>> exported_;
};

// ЭлементыФормы: the form's elements by name, index and Для Каждого.
class FormElementsObject : public Object {
public:
    explicit FormElementsObject(std::shared_ptr<Form> form) : form_(std::move(form)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    Form& form() const { return *form_; }

private:
    std::shared_ptr<Form> form_;
};

// Makes an ordinary element of the model's kind (ПолеВвода, Надпись, ...);
// an unknown kind raises naming it.
std::shared_ptr<FormElement> makeOrdinaryElement(const std::shared_ptr<Form>& form,
                                                 const processing::FormElement& model);

} // namespace bsl::forms
