// What ordinary and managed forms share: the element tree, the form's
// attributes, its module and event handlers, opening and closing with an
// owner, choice (ОповеститьОВыборе → the owner's ОбработкаВыбора), and the
// entry points through which the scripted person acts on elements. The kinds
// of form add their script classes (ordinary "Форма", managed
// "УправляемаяФорма") and their elements on top of this.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bsl/lang/interpreter.h"
#include "platform/processing/processing.h"
#include "platform/ui/notifications.h"

namespace bsl::forms {

class Form;
class ProcessingObject;

// One element of a form. Subclasses are the element kinds; they describe
// their script members in their own cls() and override the user's entry
// points they accept.
class FormElement : public Object {
public:
    FormElement(std::weak_ptr<Form> form, const processing::FormElement& model);

    const processing::FormElement& model() const { return model_; }
    const Str& name() const { return name_; }
    // The form; raises when the form is gone.
    Form& form() const;
    FormElement* parent() const { return parent_; }
    const std::vector<std::shared_ptr<FormElement>>& children() const { return children_; }
    void addChild(std::shared_ptr<FormElement> child);

    // The handler procedure of an event of this element, empty when none.
    Str handler(std::string_view event) const;

    Str title;
    bool visible = true;
    bool enabled = true;
    bool readOnly = false;
    Str dataPath; // the attribute the element shows; empty when unbound

    // Reachable by the person: this element and all its parents visible and
    // enabled.
    bool reachable() const;

    // The element's value read and written through its data path.
    virtual Value value() const;
    virtual void setValue(const Value& v);

    // What the person does. Each checks that the element is reachable and
    // accepts the action; the defaults throw ui::SessionError naming the
    // element and the action it does not take.
    virtual void userType(const Str& text);                 // typing into a field
    virtual void userChoose(const nlohmann::json& item);    // a value of a list or a choice field
    virtual void userSetFlag(bool on);                      // a check box
    virtual void userPress();                               // a button
    virtual void userCommand(const std::vector<Str>& path); // a command bar's button or menu item
    virtual void
    userSelectRow(const nlohmann::json& row); // a table's current row (index or values)
    virtual void userAddRow();                // a table's new row
    virtual void userEditCell(const Str& column, const nlohmann::json& value);
    virtual void userDeleteRow();
    // A cell of a table chosen (a 7.7 value table's cell choice): the row
    // ({"index": n} or its presentations) and the column's name.
    virtual void userChooseCell(const nlohmann::json& row, const Str& column);
    virtual void userStartChoice(); // the field's choice button (НачалоВыбора)

    // A value chosen in a form this element owns (the form was opened with
    // the element as its owner).
    virtual void choiceMade(const Value& value, Form& source);

    // What the person sees (the session's end event): the value's
    // presentation, and the choice list when the element has one.
    virtual nlohmann::json shownValue() const;
    virtual std::optional<nlohmann::json> shownChoiceList() const { return std::nullopt; }

    // Throws ui::SessionError when the person cannot reach the element.
    void requireReachable(std::string_view action) const;

protected:
    [[noreturn]] void refuseAction(std::string_view action) const;

private:
    std::weak_ptr<Form> form_;
    const processing::FormElement& model_;
    Str name_;
    FormElement* parent_ = nullptr;
    std::vector<std::shared_ptr<FormElement>> children_;
};

// A form of an external processing, open or not.
class Form : public Object, public ui::ProcedureHost {
public:
    Form(Interpreter& in, const processing::Form& model, std::shared_ptr<ProcessingObject> object);
    ~Form() override;

    const processing::Form& model() const { return model_; }
    Interpreter& interpreter() const { return in_; }
    // The processing the form belongs to (null for a platform form: a
    // catalog's choice form).
    ProcessingObject* object() const { return object_.get(); }
    const std::shared_ptr<ProcessingObject>& sharedObject() const { return object_; }
    // How the transcript and the platform's error texts name the form; each
    // kind names its own ("ВнешняяОбработка.<Имя>.Форма.<Форма>" by default).
    virtual Str fullName() const;
    // The name of the form's module in error texts: the full name + ".Форма".
    virtual Str moduleName() const;
    // Whether the person sees the element now, apart from its own and its
    // parents' Видимость: a kind with layers shows only the elements of the
    // layers it shows.
    virtual bool elementShown(const FormElement&) const { return true; }
    // Why elementShown is false, for the session's error ("слой ..."); empty by default.
    virtual std::string hiddenReason(const FormElement&) const { return {}; }

    // The members every 8.x form kind shares, described once for each kind's
    // class: ЭтаФорма, Заголовок (`captionEn` is its English name, which the
    // kinds name differently), ВладелецФормы, РежимВыбора, ЗакрыватьПриВыборе,
    // МножественныйВыбор, КлючУникальности, and the window members Открыть,
    // Закрыть, Открыта, ОповеститьОВыборе, Активизировать, ВыбратьИзСписка,
    // ВыбратьИзМеню, each of which asks requireWindow first.
    static void describeSharedMembers(ClassInfo& c, const char* captionEn);
    // Raises when the window members cannot run where the script runs (a
    // managed form's server side has no window); nothing by default.
    virtual void requireWindow(const char* /*method*/) const {}

    // Builds the elements and the attributes and compiles/instantiates the
    // module (once per session for the same model); call right after making
    // the form. Throws ScriptError for a module that does not compile.
    void build();

    // --- elements
    const std::vector<std::shared_ptr<FormElement>>& elements() const { return elements_; }
    // Any element of the tree by name (case-insensitive); null when absent.
    FormElement* findElement(StrView name) const;
    std::shared_ptr<FormElement> sharedElement(StrView name) const;
    void forEachElement(const std::function<void(FormElement&)>& fn) const;

    // --- attributes: the form's own, then (ordinary forms) the processing's.
    bool hasAttribute(const Str& folded) const;
    bool attribute(const Str& folded, Value& out) const;
    bool setAttribute(const Str& folded, const Value& v);
    // A data path ("Имя", "Объект.Имя", "Объект.ТЧ"); raises when it leads
    // nowhere.
    Value readPath(const Str& path) const;
    void writePath(const Str& path, const Value& v);

    // --- module and events
    ModuleInstance* module() const { return module_.get(); }
    // Calls a procedure of the form's module with the arguments as the event
    // passes them. A script error is shown as the platform shows it (an
    // "error" event) and ends only the handler: false then. SessionError
    // passes through. The notifications the handler posted run after it.
    bool callHandler(const Str& procedure, std::vector<Value>& args);
    // The handler of a form event (ПриОткрытии...), when the form has one.
    bool formEvent(std::string_view event, std::vector<Value>& args);
    bool hasFormEvent(std::string_view event) const;
    // The procedure that handles a form event: the one the layout names by
    // default; a kind whose events are procedures of fixed names says so.
    virtual Str formHandler(std::string_view event) const;
    // ОписаниеОповещения with the form as its module.
    Found findProcedure(const Str& name) const override;
    Value callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) override;

    // --- opening and closing
    Str title;
    ObjectRef owner;             // ВладелецФормы: a form, an element, or none
    bool choiceMode = false;     // РежимВыбора
    bool closeOnChoice = true;   // ЗакрыватьПриВыборе
    bool multipleChoice = false; // МножественныйВыбор
    Value choiceOfGroups; // ВыборГруппИЭлементов (Неопределено: the form's own)
    Value uniqueKey; // КлючУникальности
    Value parameters; // the parameters a form was made with (Структура or Неопределено)
    // ОписаниеОповещенияОЗакрытии of ОткрытьФорму (8.3): called with the
    // result of Закрыть once the form has closed; Неопределено when none.
    Value closeNotification;
    // Takes the parameters a form is opened with (ОткрытьФорму, ПолучитьФорму):
    // keeps them as Параметры and applies the choice settings the platform
    // knows (ЗакрыватьПриВыборе, МножественныйВыбор, РежимВыбора,
    // ВыборГруппИЭлементов). Anything but a Структура or Неопределено is the
    // argument's type error.
    void applyParameters(const Value& parameters);

    bool isOpen() const { return open_; }
    bool isModal() const { return modal_; }
    // ПередОткрытием (Отказ, СтандартнаяОбработка), then ПриОткрытии; records
    // "form-opened". false when a handler refused. An open form is only
    // brought forward (true).
    virtual bool open(bool modal = false);
    // Opens modally and lets the session act on the form until it closes;
    // the value it was closed with.
    Value openModal();
    // ПередЗакрытием (Отказ), then ПриЗакрытии; records "form-closed"; the
    // result goes back to a modal caller. false when a handler refused.
    bool close(const Value& result = {});
    const Value& closeResult() const { return closeResult_; }

    // ОповеститьОВыборе: the owner receives the value; the form closes when
    // it closes on choice.
    void notifyChoice(const Value& value);
    // A value chosen in a form this form owns: the ОбработкаВыбора event.
    virtual void choiceMade(const Value& value, Form& source);
    // The person picks in a list form (a catalog's choice form): items given
    // by name or {"code": ...}. Other forms refuse (SessionError).
    virtual void userPick(const nlohmann::json& items);

    // Records a transcript event when the session keeps a transcript.
    void record(nlohmann::json event) const;

    // Drops the module instance and the elements, breaking the cycles
    // between them and the form (end of a session).
    virtual void release();

protected:
    // The kind's own parts: its elements from the model, the module's
    // contexts (the form first), and the names the module sees unqualified.
    virtual std::shared_ptr<FormElement> makeElement(const processing::FormElement& model) = 0;
    virtual std::vector<ContextShape> moduleShapes() const = 0;
    virtual std::vector<ObjectRef> moduleContexts() = 0;
    // Kinds with event handler names that differ (managed forms' &НаКлиенте).
    virtual void afterBuild() {}
    // When the outermost of the handlers the form runs has ended: a kind that
    // defers what a handler asks (a 7.7 dialog's Закрыть) acts then.
    virtual void handlersEnded() {}
    // How many of the form's handlers are running now.
    int handlerDepth() const { return handlerDepth_; }
    // Runs `fn` as a handler of the form (a 7.7 control's formula): counted
    // as callHandler counts; a script error is shown and ends it (false).
    bool runAsHandler(const std::function<void()>& fn);
    // Takes the form off the screen without its closing events (an opening
    // its handler refused after the window was shown).
    void withdraw();
    // How the module is compiled: by default against moduleShapes(); a
    // managed form compiles its client side with the split's placement.
    virtual CompileOptions moduleOptions() const;

    void addAttribute(const processing::FormAttribute& a, Value v);
    // Runs what the last handler posted (ОписаниеОповещения callbacks); their
    // script errors are shown like a handler's.
    void drainNotifications();

private:
    void buildElements(const processing::FormElement& model, FormElement* parent);

    Interpreter& in_;
    const processing::Form& model_;
    std::shared_ptr<ProcessingObject> object_;
    std::vector<std::shared_ptr<FormElement>> elements_;
    std::vector<std::shared_ptr<FormElement>> allElements_;
    struct AttributeSlot {
        Str name;
        const processing::FormAttribute* model;
        Value value;
    };
    std::vector<AttributeSlot> attributes_;
    std::shared_ptr<ModuleInstance> module_;
    bool open_ = false;
    bool modal_ = false;
    int handlerDepth_ = 0;
    Value closeResult_;
};

} // namespace bsl::forms
