#include "platform/forms/form.h"

#include <map>
#include <utility>

#include "bsl/core/conversions.h"
#include "bsl/lang/nodes.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/list_choice.h"
#include "platform/forms/processing_object.h"
#include "platform/forms/typed_value.h"
#include "platform/forms/session_windows.h"
#include "platform/ui/notifications.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/transcript.h"

namespace bsl::forms {

namespace {

// Events as the layouts may name them, in either language.
const std::map<std::string, std::string, std::less<>>& eventSynonyms() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"ПриОткрытии", "OnOpen"},
        {"ПередОткрытием", "BeforeOpen"},
        {"ПриЗакрытии", "OnClose"},
        {"ПередЗакрытием", "BeforeClose"},
        {"ОбработкаВыбора", "ChoiceProcessing"},
        {"ОбработкаПодбора", "PickProcessing"},
        {"ОбработкаОповещения", "NotificationProcessing"},
        {"ПриИзменении", "OnChange"},
        {"Нажатие", "Click"},
        {"Выбор", "Selection"},
        {"НачалоВыбора", "StartChoice"},
        {"ПриАктивизацииСтроки", "OnActivateRow"},
        {"ПередНачаломДобавления", "BeforeAddRow"},
        {"ПриНачалеРедактирования", "OnStartEdit"},
        {"ПриОкончанииРедактирования", "OnEditEnd"},
        {"ПередУдалением", "BeforeDeleteRow"},
        {"Действие", "Action"},
        {"ПриСозданииНаСервере", "OnCreateAtServer"},
    };
    return table;
}

Str findHandler(const std::map<std::string, std::string>& events, std::string_view event) {
    if (auto it = events.find(std::string(event)); it != events.end()) return fromUtf8(it->second);
    const auto& syn = eventSynonyms();
    if (auto it = syn.find(event); it != syn.end()) {
        if (auto e = events.find(it->second); e != events.end()) return fromUtf8(e->second);
    } else {
        for (const auto& [ru, en] : syn)
            if (en == event)
                if (auto e = events.find(ru); e != events.end()) return fromUtf8(e->second);
    }
    return {};
}

bool falseText(const std::string& s) {
    return s == "Ложь" || s == "false" || s == "False" || s == "0";
}

// A form's module, compiled once per session for the same layout.
struct CompiledForms {
    std::map<const processing::Form*, std::shared_ptr<const Module>> byModel;
};

} // namespace

// ---- elements -----------------------------------------------------------

FormElement::FormElement(std::weak_ptr<Form> form, const processing::FormElement& model)
    : form_(std::move(form)), model_(model), name_(fromUtf8(model.name)) {
    title = fromUtf8(model.title);
    dataPath = fromUtf8(model.dataPath);
    for (const auto& [key, value] : model.properties) {
        if (key == "Видимость" || key == "Visible") visible = !falseText(value);
        if (key == "Доступность" || key == "Enabled") enabled = !falseText(value);
        if (key == "ТолькоПросмотр" || key == "ReadOnly") readOnly = !falseText(value);
    }
}

Form& FormElement::form() const {
    auto f = form_.lock();
    if (!f) raise(u("Форма элемента закрыта и освобождена (") + name_ + U")");
    return *f;
}

void FormElement::addChild(std::shared_ptr<FormElement> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
}

Str FormElement::handler(std::string_view event) const {
    return findHandler(model_.events, event);
}

bool FormElement::reachable() const {
    for (const FormElement* e = this; e; e = e->parent_)
        if (!e->visible || !e->enabled) return false;
    auto f = form_.lock();
    return !f || f->elementShown(*this);
}

Value FormElement::value() const {
    if (dataPath.empty()) return {};
    return form().readPath(dataPath);
}

void FormElement::setValue(const Value& v) {
    if (dataPath.empty()) raise(u("У элемента нет данных (") + name_ + U")");
    form().writePath(dataPath, v);
}

void FormElement::requireReachable(std::string_view action) const {
    std::string who = "элемент \"" + toUtf8(name_) + "\"";
    for (const FormElement* e = this; e; e = e->parent_) {
        if (!e->visible)
            throw ui::SessionError(who + " не виден на форме" +
                                   (e == this ? "" : " (скрыт \"" + toUtf8(e->name_) + "\")") +
                                   ": нельзя " + std::string(action));
        if (!e->enabled)
            throw ui::SessionError(who + " недоступен" +
                                   (e == this ? "" : " (недоступен \"" + toUtf8(e->name_) + "\")") +
                                   ": нельзя " + std::string(action));
    }
    if (auto f = form_.lock(); f && !f->elementShown(*this))
        throw ui::SessionError(who + " не виден на форме (" + f->hiddenReason(*this) +
                               "): нельзя " + std::string(action));
}

void FormElement::refuseAction(std::string_view action) const {
    throw ui::SessionError("элемент \"" + toUtf8(name_) + "\" (" + model_.kind + ") не позволяет " +
                           std::string(action));
}

void FormElement::userType(const Str&) {
    refuseAction("ввести текст");
}
void FormElement::userChoose(const nlohmann::json&) {
    refuseAction("выбрать значение");
}
void FormElement::userSetFlag(bool) {
    refuseAction("установить флажок");
}
void FormElement::userPress() {
    refuseAction("нажать");
}
void FormElement::userCommand(const std::vector<Str>&) {
    refuseAction("выбрать команду");
}
void FormElement::userSelectRow(const nlohmann::json&) {
    refuseAction("выбрать строку");
}
void FormElement::userAddRow() {
    refuseAction("добавить строку");
}
void FormElement::userEditCell(const Str&, const nlohmann::json&) {
    refuseAction("изменить ячейку");
}
void FormElement::userDeleteRow() {
    refuseAction("удалить строку");
}
void FormElement::userChooseCell(const nlohmann::json&, const Str&) {
    refuseAction("выбрать ячейку");
}
void FormElement::userStartChoice() {
    refuseAction("начать выбор");
}

void FormElement::choiceMade(const Value& value, Form&) {
    setValue(value);
}

nlohmann::json FormElement::shownValue() const {
    if (dataPath.empty()) return nullptr;
    return toUtf8(bsl::presentation(value()));
}

// ---- the form -----------------------------------------------------------

Form::Form(Interpreter& in, const processing::Form& model, std::shared_ptr<ProcessingObject> object)
    : in_(in), model_(model), object_(std::move(object)) {
    title = fromUtf8(!model.title.empty() ? model.title
                                          : (!model.synonym.empty() ? model.synonym : model.name));
}

Form::~Form() = default;

void Form::describeSharedMembers(ClassInfo& c, const char* captionEn) {
    using F = Form;
    c.property<F>("ЭтаФорма", "ThisForm", [](F& f) { return Value::object(f.shared_from_this()); })
        .property<F>(
            "Заголовок", captionEn, [](F& f) { return Value::string(f.title); },
            [](F& f, const Value& v) { f.title = bsl::presentation(v); })
        .property<F>(
            "ВладелецФормы", "FormOwner", [](F& f) { return Value::object(f.owner); },
            [](F& f, const Value& v) { f.owner = v.isObject() ? v.asObject() : nullptr; })
        .property<F>(
            "РежимВыбора", "ChoiceMode", [](F& f) { return Value::boolean(f.choiceMode); },
            [](F& f, const Value& v) { f.choiceMode = toBoolean(v); })
        .property<F>(
            "ЗакрыватьПриВыборе", "CloseOnChoice",
            [](F& f) { return Value::boolean(f.closeOnChoice); },
            [](F& f, const Value& v) { f.closeOnChoice = toBoolean(v); })
        .property<F>(
            "МножественныйВыбор", "MultipleChoice",
            [](F& f) { return Value::boolean(f.multipleChoice); },
            [](F& f, const Value& v) { f.multipleChoice = toBoolean(v); })
        .property<F>(
            "КлючУникальности", "UniqueKey", [](F& f) { return f.uniqueKey; },
            [](F& f, const Value& v) { f.uniqueKey = v; })
        .procedure<F>("Открыть", "Open", 0, 0,
                      [](F& f, Interpreter&, Args) {
                          f.requireWindow("Открыть");
                          f.open(false);
                      })
        .procedure<F>("Закрыть", "Close", 0, 1,
                      [](F& f, Interpreter&, Args a) {
                          f.requireWindow("Закрыть");
                          f.close(a.empty() ? Value() : a[0]);
                      })
        .function<F>("Открыта", "IsOpen", 0, 0,
                     [](F& f, Interpreter&, Args) {
                         f.requireWindow("Открыта");
                         return Value::boolean(f.isOpen());
                     })
        .procedure<F>("ОповеститьОВыборе", "NotifyChoice", 1, 1,
                      [](F& f, Interpreter&, Args a) {
                          f.requireWindow("ОповеститьОВыборе");
                          f.notifyChoice(a[0]);
                      })
        .procedure<F>("Активизировать", "Activate", 0, 0,
                      [](F& f, Interpreter&, Args) {
                          f.requireWindow("Активизировать");
                          if (f.isOpen()) f.open(f.isModal());
                      })
        .function<F>("ВыбратьИзСписка", "ChooseFromList", 1, 3,
                     [](F& f, Interpreter& in, Args a) {
                         f.requireWindow("ВыбратьИзСписка");
                         return chooseFromValueList(in, U"ВыбратьИзСписка", ChoiceShape::List, a);
                     })
        .function<F>("ВыбратьИзМеню", "ChooseFromMenu", 1, 3, [](F& f, Interpreter& in, Args a) {
            f.requireWindow("ВыбратьИзМеню");
            return chooseFromValueList(in, U"ВыбратьИзМеню", ChoiceShape::Menu, a);
        });
}

Str Form::moduleName() const {
    return fullName() + u(".Форма");
}

Str Form::fullName() const {
    Str prefix =
        object_ ? u("ВнешняяОбработка.") + fromUtf8(object_->model().name) + u(".Форма.") : Str();
    return prefix + fromUtf8(model_.name);
}

void Form::build() {
    for (const auto& e : model_.elements)
        buildElements(e, nullptr);
    for (const auto& a : model_.attributes) {
        Value v = defaultValue(in_, a.type);
        // A value table attribute comes with the columns the layout gives it.
        if (auto* t = v.isObject() ? dynamic_cast<ValueTableObject*>(v.asObject().get()) : nullptr)
            for (const auto& c : a.columns)
                t->addColumn(fromUtf8(c.name), t->columns.size(), {},
                             fromUtf8(c.synonym.empty() ? c.name : c.synonym));
        addAttribute(a, std::move(v));
    }
    if (!model_.moduleText.empty()) {
        auto* compiled = in_.services().find<CompiledForms>();
        if (!compiled) {
            in_.services().provide(std::make_shared<CompiledForms>());
            compiled = in_.services().find<CompiledForms>();
        }
        auto& module = compiled->byModel[&model_];
        if (!module) {
            module = in_.compile(fromUtf8(model_.moduleText), moduleName(), moduleOptions());
        }
        module_ = in_.instantiate(module, moduleContexts());
        in_.run(*module_);
    }
    afterBuild();
}

void Form::buildElements(const processing::FormElement& model, FormElement* parent) {
    auto element = makeElement(model);
    allElements_.push_back(element);
    if (parent)
        parent->addChild(element);
    else
        elements_.push_back(element);
    for (const auto& child : model.children)
        buildElements(child, element.get());
}

FormElement* Form::findElement(StrView name) const {
    return sharedElement(name).get();
}

std::shared_ptr<FormElement> Form::sharedElement(StrView name) const {
    for (const auto& e : allElements_)
        if (sameName(e->name(), name)) return e;
    return nullptr;
}

void Form::forEachElement(const std::function<void(FormElement&)>& fn) const {
    for (const auto& e : allElements_)
        fn(*e);
}

void Form::addAttribute(const processing::FormAttribute& a, Value v) {
    attributes_.push_back(AttributeSlot{fromUtf8(a.name), &a, std::move(v)});
}

bool Form::hasAttribute(const Str& folded) const {
    Value ignored;
    return attribute(folded, ignored);
}

bool Form::attribute(const Str& folded, Value& out) const {
    for (const auto& a : attributes_)
        if (foldName(a.name) == folded) {
            if (a.model->mainAttribute && object_)
                out = Value::object(object_);
            else
                out = a.value;
            return true;
        }
    return false;
}

bool Form::setAttribute(const Str& folded, const Value& v) {
    for (auto& a : attributes_)
        if (foldName(a.name) == folded) {
            if (a.model->mainAttribute)
                raise(u("Поле объекта недоступно для записи (") + a.name + U")");
            a.value = adjustValue(in_, a.model->type, v);
            return true;
        }
    return false;
}

namespace {

std::vector<Str> splitPath(const Str& path) {
    std::vector<Str> parts;
    size_t start = 0;
    while (true) {
        size_t dot = path.find(U'.', start);
        parts.push_back(path.substr(start, dot == Str::npos ? Str::npos : dot - start));
        if (dot == Str::npos) break;
        start = dot + 1;
    }
    return parts;
}

} // namespace

Value Form::readPath(const Str& path) const {
    std::vector<Str> parts = splitPath(path);
    Value v;
    Str first = foldName(parts[0]);
    if (!attribute(first, v)) {
        if (object_ && (first == foldName(u("Объект")) || first == foldName(u("ЭтотОбъект")))) {
            v = Value::object(object_);
        } else if (!object_ || !object_->attribute(first, v)) {
            raise(u("Данные формы не найдены (") + path + U")");
        }
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!v.isObject()) raise(u("Данные формы не найдены (") + path + U")");
        v = getProperty(v.asObject(), foldName(parts[i]), parts[i]);
    }
    return v;
}

void Form::writePath(const Str& path, const Value& value) {
    std::vector<Str> parts = splitPath(path);
    if (parts.size() == 1) {
        Str folded = foldName(parts[0]);
        // The object РеквизитФормыВЗначение gave for the main attribute is
        // the form's data itself (see readPath): putting it back is done.
        Value current;
        if (object_ && value.isObject() && value.asObject() == object_ &&
            attribute(folded, current) && current.isObject() && current.asObject() == object_)
            return;
        if (setAttribute(folded, value)) return;
        if (object_ && object_->setAttribute(folded, value)) return;
        raise(u("Данные формы не найдены (") + path + U")");
    }
    Str parentPath = parts[0];
    for (size_t i = 1; i + 1 < parts.size(); ++i)
        parentPath += U"." + parts[i];
    Value parent = readPath(parentPath);
    if (!parent.isObject()) raise(u("Данные формы не найдены (") + path + U")");
    setProperty(parent.asObject(), foldName(parts.back()), parts.back(), value);
}

bool Form::runAsHandler(const std::function<void()>& fn) {
    auto self = shared_from_this(); // the handler may close and release the form
    bool done = true;
    {
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(handlerDepth_);
        try {
            fn();
        } catch (const ScriptError& e) {
            record({{"event", "error"}, {"text", toUtf8(e.description())}});
            done = false;
        }
    }
    if (done) drainNotifications();
    if (handlerDepth_ == 0) handlersEnded();
    return done;
}

bool Form::callHandler(const Str& procedure, std::vector<Value>& args) {
    return runAsHandler([&] {
        if (!module_)
            raise(u("Процедура или функция с указанным именем не определена (") + procedure + U")");
        const Method* m = module_->module().findMethod(foldName(procedure));
        if (!m)
            raise(u("Процедура или функция с указанным именем не определена (") + procedure + U")");
        // The platform passes every parameter of the event; a handler written
        // with fewer takes the leading ones.
        std::vector<Value> passed(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   args.size(), m->params.size())));
        auto keep = module_;
        in_.call(*keep, procedure, passed);
        for (size_t i = 0; i < passed.size(); ++i)
            args[i] = passed[i];
    });
}

void Form::drainNotifications() {
    auto* n = in_.services().find<ui::Notifications>();
    while (n && !n->empty()) {
        try {
            n->drain();
        } catch (const ScriptError& e) {
            record({{"event", "error"}, {"text", toUtf8(e.description())}});
        }
    }
}

ui::ProcedureHost::Found Form::findProcedure(const Str& name) const {
    if (!module_) return Found::Missing;
    const Method* m = module_->module().findMethod(foldName(name));
    if (!m) return Found::Missing;
    return m->exported ? Found::Exported : Found::Private;
}

Value Form::callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) {
    if (!module_) raise(u("Метод объекта не обнаружен (") + name + U")");
    auto keep = module_;
    return in.call(*keep, name, args);
}

CompileOptions Form::moduleOptions() const {
    CompileOptions options;
    options.contexts = moduleShapes();
    return options;
}

Str Form::formHandler(std::string_view event) const {
    return findHandler(model_.events, event);
}

bool Form::hasFormEvent(std::string_view event) const {
    return !formHandler(event).empty();
}

bool Form::formEvent(std::string_view event, std::vector<Value>& args) {
    Str handler = formHandler(event);
    if (handler.empty()) return true;
    return callHandler(handler, args);
}

bool Form::open(bool modal) {
    auto self = std::static_pointer_cast<Form>(shared_from_this());
    Windows& w = windows(in_);
    if (open_) {
        w.opened(self);
        return true;
    }
    std::vector<Value> args = {Value::boolean(false), Value::boolean(true)};
    formEvent("ПередОткрытием", args);
    if (conditionValue(args[0])) return false;
    open_ = true;
    modal_ = modal;
    closeResult_ = Value();
    w.opened(self);
    record({{"event", "form-opened"},
            {"form", toUtf8(fullName())},
            {"title", toUtf8(title)},
            {"modal", modal}});
    // Managed forms' handlers take Отказ; ordinary ones take none.
    std::vector<Value> openArgs = {Value::boolean(false)};
    formEvent("ПриОткрытии", openArgs);
    return true;
}

Value Form::openModal() {
    auto self = std::static_pointer_cast<Form>(shared_from_this());
    if (!open(true)) return {};
    Windows& w = windows(in_);
    if (open_) {
        if (!w.runModal)
            throw ui::SessionError("форма \"" + toUtf8(title) +
                                   "\" открыта модально, а действовать в ней некому");
        w.runModal(*this);
        if (open_)
            throw ui::SessionError("модальная форма \"" + toUtf8(title) +
                                   "\" осталась открытой, а шаги сеанса кончились");
    }
    return closeResult_;
}

bool Form::close(const Value& result) {
    if (!open_) return true;
    auto self = std::static_pointer_cast<Form>(shared_from_this());
    std::vector<Value> args = {Value::boolean(false), Value::boolean(true)};
    formEvent("ПередЗакрытием", args);
    if (conditionValue(args[0])) return false;
    open_ = false;
    closeResult_ = result;
    windows(in_).closed(*this);
    // Managed forms' handlers take ЗавершениеРаботы; ordinary ones take none.
    std::vector<Value> closeArgs = {Value::boolean(false)};
    formEvent("ПриЗакрытии", closeArgs);
    record({{"event", "form-closed"}, {"form", toUtf8(fullName())}, {"title", toUtf8(title)}});
    if (!closeNotification.isUndefined()) {
        // Whoever waited for the form hears of it once, after it closed.
        Value notification = std::exchange(closeNotification, Value());
        ui::notifyLater(in_, notification, result);
        drainNotifications();
    }
    return true;
}

void Form::withdraw() {
    if (!open_) return;
    open_ = false;
    windows(in_).closed(*this);
    record({{"event", "form-closed"}, {"form", toUtf8(fullName())}, {"title", toUtf8(title)}});
}

void Form::applyParameters(const Value& value) {
    parameters = value;
    if (!value.isObject()) return;
    auto* s = dynamic_cast<StructureObject*>(value.asObject().get());
    if (!s) badArgument(1);
    for (size_t i = 0; i < s->keys.size(); ++i) {
        Str k = foldName(s->keys[i]);
        if (k == foldName(u("ЗакрыватьПриВыборе")))
            closeOnChoice = toBoolean(s->values[i]);
        else if (k == foldName(u("МножественныйВыбор")))
            multipleChoice = toBoolean(s->values[i]);
        else if (k == foldName(u("РежимВыбора")))
            choiceMode = toBoolean(s->values[i]);
        else if (k == foldName(u("ВыборГруппИЭлементов")))
            choiceOfGroups = s->values[i];
    }
}

void Form::notifyChoice(const Value& value) {
    auto self = std::static_pointer_cast<Form>(shared_from_this());
    if (closeOnChoice) close();
    if (auto* f = dynamic_cast<Form*>(owner.get()))
        f->choiceMade(value, *this);
    else if (auto* e = dynamic_cast<FormElement*>(owner.get()))
        e->choiceMade(value, *this);
}

void Form::choiceMade(const Value& value, Form& source) {
    std::vector<Value> args = {value, Value::object(source.shared_from_this())};
    formEvent("ОбработкаВыбора", args);
}

void Form::userPick(const nlohmann::json&) {
    throw ui::SessionError("в форме \"" + toUtf8(title) +
                           "\" нечего подбирать: это не форма выбора");
}

void Form::record(nlohmann::json event) const {
    if (auto* t = in_.services().find<ui::Transcript>()) t->add(std::move(event));
}

void Form::release() {
    module_.reset();
    owner.reset();
    parameters = Value();
    for (auto& a : attributes_)
        a.value = Value();
    elements_.clear();
    allElements_.clear();
}

} // namespace bsl::forms
