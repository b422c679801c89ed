#include "platform/forms/managed/managed_form.h"

#include <unordered_map>

#include "bsl/core/conversions.h"
#include "bsl/lang/nodes.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/list_choice.h"
#include "platform/forms/managed/managed_elements.h"
#include "platform/forms/processing_object.h"
#include "platform/forms/session_windows.h"
#include "platform/ui/execution_side.h"
#include "platform/ui/scripted_user.h"

namespace bsl::forms::managed {

namespace {

using F = ManagedForm;

// The server side of each managed form's module, compiled once per session.
struct ServerModules {
    std::unordered_map<const processing::Form*, std::shared_ptr<const Module>> byModel;
};

// The asynchronous choices hand their result to an ОписаниеОповещения: a
// generation without that type has no such methods.
void requireNotifications(Interpreter& in, const char* method) {
    if (!hasGlobalName(in.generation(), foldName(u("ОписаниеОповещения"))))
        raise(u("Метод объекта не обнаружен (") + u(method) + U")");
}

bool onServer(Interpreter& in) {
    auto* side = in.services().find<ui::ExecutionSide>();
    return side && side->onServer();
}

// Client-only members of the form (the server's form has no window).
const char* const kClientMethods[] = {"Открыть",
                                      "Open",
                                      "Закрыть",
                                      "Close",
                                      "Открыта",
                                      "IsOpen",
                                      "ОповеститьОВыборе",
                                      "NotifyChoice",
                                      "Активизировать",
                                      "Activate",
                                      "ВыбратьИзСписка",
                                      "ChooseFromList",
                                      "ВыбратьИзМеню",
                                      "ChooseFromMenu",
                                      "ПоказатьВыборИзСписка",
                                      "ShowChooseFromList",
                                      "ПоказатьВыборИзМеню",
                                      "ShowChooseFromMenu"};
const char* const kServerMethods[] = {"РеквизитФормыВЗначение", "FormAttributeToValue",
                                      "ЗначениеВРеквизитФормы", "ValueToFormAttribute"};
const char* const kProperties[] = {"ЭтаФорма",
                                   "ThisForm",
                                   "Элементы",
                                   "Items",
                                   "Команды",
                                   "Commands",
                                   "Параметры",
                                   "Parameters",
                                   "Заголовок",
                                   "Title",
                                   "ВладелецФормы",
                                   "FormOwner",
                                   "ЗакрыватьПриВыборе",
                                   "CloseOnChoice",
                                   "МножественныйВыбор",
                                   "MultipleChoice",
                                   "РежимВыбора",
                                   "ChoiceMode",
                                   "КлючУникальности",
                                   "UniqueKey"};

} // namespace

const ClassInfo& ManagedForm::cls() {
    static ClassInfo c("УправляемаяФорма", "ClientApplicationForm");
    static bool described = [] {
        describeSharedMembers(c, "Title");
        c.property<F>("Элементы", "Items",
                      [](F& f) {
                          return Value::object(std::make_shared<ManagedItemsObject>(
                              std::static_pointer_cast<Form>(f.shared_from_this())));
                      })
            .property<F>("Команды", "Commands",
                         [](F& f) {
                             return Value::object(std::make_shared<FormCommandsObject>(
                                 std::static_pointer_cast<Form>(f.shared_from_this())));
                         })
            .property<F>("Параметры", "Parameters", [](F& f) { return f.parametersStructure(); })
            // The asynchronous forms of the choices came with 8.3.
            .procedure<F>("ПоказатьВыборИзСписка", "ShowChooseFromList", 2, 4,
                          [](F& f, Interpreter& in, Args a) {
                              f.requireClient("ПоказатьВыборИзСписка");
                              requireNotifications(in, "ПоказатьВыборИзСписка");
                              showChoiceFromValueList(in, U"ПоказатьВыборИзСписка",
                                                      ChoiceShape::List, a);
                          })
            .procedure<F>("ПоказатьВыборИзМеню", "ShowChooseFromMenu", 2, 3,
                          [](F& f, Interpreter& in, Args a) {
                              f.requireClient("ПоказатьВыборИзМеню");
                              requireNotifications(in, "ПоказатьВыборИзМеню");
                              showChoiceFromValueList(in, U"ПоказатьВыборИзМеню", ChoiceShape::Menu,
                                                      a);
                          })
            // Form data and the values they stand for are the same objects in
            // the stand-in, so both conversions hand the value over.
            .function<F>("РеквизитФормыВЗначение", "FormAttributeToValue", 1, 2,
                         [](F& f, Interpreter&, Args a) {
                             f.requireServer("РеквизитФормыВЗначение");
                             return f.readPath(bsl::presentation(a[0]));
                         })
            .procedure<F>("ЗначениеВРеквизитФормы", "ValueToFormAttribute", 2, 2,
                          [](F& f, Interpreter&, Args a) {
                              f.requireServer("ЗначениеВРеквизитФормы");
                              f.writePath(bsl::presentation(a[1]), a[0]);
                          });
        return true;
    }();
    (void)described;
    return c;
}

void ManagedForm::requireServer(const char* method) const {
    if (!onServer(interpreter())) raise(u("Метод объекта не обнаружен (") + u(method) + U")");
}

void ManagedForm::requireClient(const char* method) const {
    if (onServer(interpreter())) raise(u("Метод объекта не обнаружен (") + u(method) + U")");
}

bool ManagedForm::getDynamic(const Str& folded, Value& out) {
    return attribute(folded, out);
}

bool ManagedForm::setDynamic(const Str& folded, const Value& value) {
    return setAttribute(folded, value);
}

Value ManagedForm::parametersStructure() {
    if (!parameters.isObject()) parameters = Value::object(std::make_shared<StructureObject>());
    return parameters;
}

std::shared_ptr<FormElement> ManagedForm::makeElement(const processing::FormElement& model) {
    return makeManagedElement(std::static_pointer_cast<Form>(shared_from_this()), model);
}

ContextShape ManagedForm::sideShape(ModuleSide side) const {
    ContextShape shape; // any form object: the names are told apart by side
    for (const char* p : kProperties)
        shape.addProperty(u(p));
    if (side == ModuleSide::Client)
        for (const char* m : kClientMethods)
            shape.addMethod(u(m));
    else
        for (const char* m : kServerMethods)
            shape.addMethod(u(m));
    for (const auto& a : model().attributes)
        shape.addProperty(fromUtf8(a.name));
    return shape;
}

std::vector<ContextShape> ManagedForm::moduleShapes() const {
    return {sideShape(ModuleSide::Client)};
}

std::vector<ObjectRef> ManagedForm::moduleContexts() {
    return {shared_from_this()};
}

CompileOptions ManagedForm::moduleOptions() const {
    return sideOptions(ModuleSide::Client, moduleShapes());
}

void ManagedForm::afterBuild() {
    // A value table attribute comes with the columns the layout gives it.
    for (const auto& a : model().attributes) {
        Value v;
        if (a.columns.empty() || !attribute(foldName(fromUtf8(a.name)), v) || !v.isObject())
            continue;
        auto* table = dynamic_cast<ValueTableObject*>(v.asObject().get());
        if (!table || !table->columns.empty()) continue;
        for (const auto& c : a.columns)
            table->addColumn(fromUtf8(c.name), table->columns.size());
    }
    if (!model().moduleText.empty()) {
        Interpreter& in = interpreter();
        auto* compiled = in.services().find<ServerModules>();
        if (!compiled) {
            in.services().provide(std::make_shared<ServerModules>());
            compiled = in.services().find<ServerModules>();
        }
        auto& server = compiled->byModel[&model()];
        if (!server)
            server = in.compile(fromUtf8(model().moduleText), fullName() + u(".Форма"),
                                sideOptions(ModuleSide::Server, {sideShape(ModuleSide::Server)}));
        serverModule_ = server;
        std::weak_ptr<Object> self = weak_from_this();
        module()->setRemoteCall([self](const Str& name, std::vector<Value>& args) {
            auto form = std::static_pointer_cast<ManagedForm>(self.lock());
            if (!form) raise(u("Форма закрыта, вызов сервера невозможен (") + name + U")");
            return form->serverCall(name, args);
        });
    }
    std::vector<Value> args = {Value::boolean(false), Value::boolean(true)};
    if (hasFormEvent("ПриСозданииНаСервере")) {
        formEvent("ПриСозданииНаСервере", args);
        refused_ = conditionValue(args[0]);
    }
}

namespace {

// A form opening shows its value tables, as the ordinary form does: one
// "table" event per table showing a ТаблицаЗначений, with the titles of its
// visible columns and each row's cells as presentations.
void recordTablesShown(const ManagedForm& form) {
    form.forEachElement([&form](FormElement& e) {
        if (e.model().kind != "Table") return;
        Value data = e.value();
        auto* table =
            data.isObject() ? dynamic_cast<ValueTableObject*>(data.asObject().get()) : nullptr;
        if (!table) return;
        nlohmann::json titles = nlohmann::json::array();
        std::vector<size_t> shown;
        for (const auto& column : e.children()) {
            if (!column->visible || column->dataPath.empty()) continue;
            int at = table->findColumn(
                foldName(column->dataPath.substr(column->dataPath.rfind(U'.') + 1)));
            if (at < 0) continue;
            titles.push_back(toUtf8(column->title));
            shown.push_back(static_cast<size_t>(at));
        }
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : table->rows) {
            nlohmann::json line = nlohmann::json::array();
            for (size_t at : shown)
                line.push_back(toUtf8(bsl::presentation(row->values[at])));
            rows.push_back(std::move(line));
        }
        form.record({{"event", "table"},
                     {"form", toUtf8(form.fullName())},
                     {"element", toUtf8(e.name())},
                     {"columns", titles},
                     {"rows", rows}});
    });
}

} // namespace

bool ManagedForm::open(bool modal) {
    if (refused_) return false;
    bool wasOpen = isOpen();
    if (!Form::open(modal)) return false;
    if (!wasOpen && isOpen()) recordTablesShown(*this);
    return true;
}

Value ManagedForm::serverCall(const Str& name, std::vector<Value>& args) {
    Interpreter& in = interpreter();
    if (!serverModule_ || !serverModule_->findMethod(foldName(name)))
        raise(u("Процедура или функция с указанным именем не определена (") + name + U")");
    for (Value& a : args)
        a = crossBoundary(a);
    // Server variables live for one call: each call runs a fresh copy.
    auto instance = in.instantiate(serverModule_, {shared_from_this()});
    auto* side = in.services().find<ui::ExecutionSide>();
    std::optional<ui::ExecutionSide::Guard> guard;
    if (side) guard.emplace(*side, ui::Side::Server);
    Value result = in.call(*instance, name, args);
    guard.reset();
    for (Value& a : args)
        a = crossBoundary(a);
    return crossBoundary(result);
}

void ManagedForm::runCommand(const Str& name) {
    for (const auto& c : model().commands) {
        if (foldName(fromUtf8(c.name)) != foldName(name)) continue;
        if (c.action.empty()) return;
        std::vector<Value> args = {
            FormCommandsObject(std::static_pointer_cast<Form>(shared_from_this())).command(name)};
        callHandler(fromUtf8(c.action), args);
        return;
    }
    throw ui::SessionError("в форме \"" + toUtf8(title) + "\" нет команды \"" + toUtf8(name) +
                           "\"");
}

void registerManagedForms(Interpreter& in) {
    windows(in).setMaker(processing::FormKind::Managed,
                         [](Interpreter& i, const processing::Form& model,
                            std::shared_ptr<ProcessingObject> object) -> std::shared_ptr<Form> {
                             return std::make_shared<ManagedForm>(i, model, std::move(object));
                         });
}

} // namespace bsl::forms::managed
