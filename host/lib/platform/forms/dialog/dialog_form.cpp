#include "platform/forms/dialog/dialog_form.h"

#include <algorithm>

#include "bsl/lang/nodes.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/dialog/dialog_controls.h"
#include "platform/forms/session_windows.h"
#include "platform/ui/transcript.h"

namespace bsl::forms::dialog {

namespace {

Str trimmed(const Str& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::vector<Str> splitNames(const Str& text) {
    std::vector<Str> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(U',', start);
        Str name = trimmed(text.substr(start, comma == Str::npos ? Str::npos : comma - start));
        if (!name.empty()) names.push_back(name);
        if (comma == Str::npos) break;
        start = comma + 1;
    }
    return names;
}

Str joined(const std::vector<Str>& names) {
    Str text;
    for (const Str& n : names)
        text += (text.empty() ? Str() : Str(U",")) + n;
    return text;
}

ReturnStatus& returnStatus(Interpreter& in) {
    if (!in.services().find<ReturnStatus>())
        in.services().provide(std::make_shared<ReturnStatus>());
    return *in.services().find<ReturnStatus>();
}

} // namespace

// ---- the context ----------------------------------------------------------

const ClassInfo& DialogContext::cls() {
    static ClassInfo c("КонтекстФормы", "FormContext");
    static bool described = [] {
        c.property<DialogContext>("Форма", "Form", [](DialogContext& x) {
            return Value::object(x.form().shared_from_this());
        });
        return true;
    }();
    (void)described;
    return c;
}

DialogForm& DialogContext::form() const {
    auto f = form_.lock();
    if (!f) raise("Форма закрыта и освобождена");
    return *f;
}

bool DialogContext::getDynamic(const Str& folded, Value& out) {
    if (form().attribute(folded, out)) return true;
    if (auto* m = form().module()) {
        int i = m->module().findVariable(folded);
        if (i >= 0) {
            out = m->variable(static_cast<size_t>(i));
            return true;
        }
    }
    return false;
}

bool DialogContext::setDynamic(const Str& folded, const Value& value) {
    if (form().setAttribute(folded, value)) {
        form().attributeChanged(folded);
        return true;
    }
    if (auto* m = form().module()) {
        int i = m->module().findVariable(folded);
        if (i >= 0) {
            m->variable(static_cast<size_t>(i)) = value;
            return true;
        }
    }
    return false;
}

const MethodDef* DialogContext::findDynamicMethod(const Str& folded) {
    auto* instance = form().module();
    if (!instance) return nullptr;
    const Method* m = instance->module().findMethod(folded);
    if (!m) return nullptr;
    for (const auto& def : methods_)
        if (foldName(def->nameRu) == folded) return def.get();
    auto def = memberOfMethod(*m);
    Str name = m->name;
    def->call = [name](Object& o, Interpreter& in, Args a) {
        auto& self = static_cast<DialogContext&>(o);
        auto* module = self.form().module();
        if (!module)
            raise(u("Процедура или функция с указанным именем не определена (") + name + U")");
        std::vector<Value> args(a.begin(), a.end());
        Value result = in.call(*module, name, args);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = args[i];
        return result;
    };
    methods_.push_back(std::move(def));
    return methods_.back().get();
}

// ---- the form -------------------------------------------------------------

DialogForm::DialogForm(Interpreter& in, std::shared_ptr<const processing::Report> report)
    : Form(in, report->dialog, nullptr), report_(std::move(report)) {
    if (!model().layers.empty()) shown_.push_back(fromUtf8(model().layers.front()));
}

const ClassInfo& DialogForm::cls() {
    using F = DialogForm;
    static ClassInfo c("Форма", "Form");
    static bool described = [] {
        c.function<F>("ИспользоватьСлой", "UseLayer", 0, 2,
                      [](F& f, Interpreter&, Args a) {
                          Str before = joined(f.shownLayers());
                          if (given(a, 0))
                              f.useLayers(strArg(a, 0),
                                          given(a, 1) ? static_cast<int>(intArg(a, 1)) : 2);
                          return Value::string(before);
                      })
            .function<F>("Заголовок", "Caption", 0, 1,
                         [](F& f, Interpreter&, Args a) {
                             Str before = f.title;
                             if (given(a, 0)) f.title = bsl::presentation(a[0]);
                             return Value::string(before);
                         })
            .procedure<F>("Закрыть", "Close", 0, 1,
                          [](F& f, Interpreter&, Args) { f.requestClose(); })
            .property<F>(
                "Параметр", "Parameter", [](F& f) { return f.parameters; },
                [](F& f, const Value& v) { f.parameters = v; });
        return true;
    }();
    (void)described;
    return c;
}

bool DialogForm::getDynamic(const Str& folded, Value& out) {
    auto e = sharedElement(folded);
    if (!e) return false;
    out = Value::object(e);
    return true;
}

Str DialogForm::moduleName() const {
    return fullName();
}

Str DialogForm::fullName() const {
    return u("ВнешнийОтчет.") + fromUtf8(report_->name) + u(".Форма");
}

bool DialogForm::elementShown(const FormElement& e) const {
    auto* c = dynamic_cast<const DialogControl*>(&e);
    if (!c) return true;
    return std::any_of(shown_.begin(), shown_.end(),
                       [&](const Str& l) { return sameName(l, c->layer()); });
}

std::string DialogForm::hiddenReason(const FormElement& e) const {
    auto* c = dynamic_cast<const DialogControl*>(&e);
    return "слой \"" + (c ? toUtf8(c->layer()) : std::string()) + "\" не показан";
}

Str DialogForm::formHandler(std::string_view event) const {
    Str name = fromUtf8(event);
    if (module() && module()->module().findMethod(foldName(name))) return name;
    return {};
}

void DialogForm::useLayers(const Str& names, int mode) {
    if (mode < 0 || mode > 2) raise("Недопустимое значение параметра номер '2'");
    std::vector<Str> asked;
    for (const Str& n : splitNames(names)) {
        auto it = std::find_if(model().layers.begin(), model().layers.end(),
                               [&](const std::string& l) { return sameName(fromUtf8(l), n); });
        if (it == model().layers.end()) raise(u("Слой не найден (") + n + U")");
        asked.push_back(fromUtf8(*it));
    }
    auto has = [](const std::vector<Str>& list, const Str& n) {
        return std::any_of(list.begin(), list.end(), [&](const Str& l) { return sameName(l, n); });
    };
    // The layers shown keep the dialog's order of layers.
    std::vector<Str> next;
    for (const std::string& layer : model().layers) {
        Str l = fromUtf8(layer);
        bool show = mode == 2   ? has(asked, l)
                    : mode == 1 ? has(asked, l) || has(shown_, l)
                                : has(shown_, l) && !has(asked, l);
        if (show) next.push_back(l);
    }
    if (next == shown_) return;
    shown_ = std::move(next);
    if (isOpen()) recordLayers();
}

void DialogForm::recordLayers() {
    nlohmann::json layers = nlohmann::json::array();
    for (const Str& l : shown_)
        layers.push_back(toUtf8(l));
    record({{"event", "layers"}, {"form", toUtf8(fullName())}, {"shown", layers}});
    layersRecorded_ = true;
}

void DialogForm::requestClose() {
    if (handlerDepth() > 0)
        closePending_ = true;
    else
        close();
}

void DialogForm::handlersEnded() {
    ++handlerRuns_;
    if (!closePending_) return;
    closePending_ = false;
    close();
}

bool DialogForm::open(bool modal) {
    if (isOpen()) return Form::open(modal);
    ReturnStatus& status = returnStatus(interpreter());
    status.value.reset();
    if (!Form::open(modal)) return false;
    bool refused = status.value && *status.value == 0;
    status.value.reset();
    if (refused) {
        closePending_ = false;
        withdraw();
        return false;
    }
    if (!isOpen()) return false; // closed by its own ПриОткрытии
    if (!layersRecorded_) recordLayers();
    forEachElement([this](FormElement& e) {
        auto& c = static_cast<DialogControl&>(e);
        if (c.kind() != DialogControl::Kind::ValueTable || !c.table()) return;
        nlohmann::json columns = nlohmann::json::array();
        for (const auto& column : c.table()->columns)
            columns.push_back(
                toUtf8(column->data.title.empty() ? column->data.name : column->data.title));
        record({{"event", "table"},
                {"form", toUtf8(fullName())},
                {"element", toUtf8(c.name())},
                {"columns", columns},
                {"rows", shownRows(*c.table())}});
    });
    return true;
}

bool DialogForm::runFormula(const Str& formula) {
    return runAsHandler([&] {
        auto& compiled = formulas_[formula];
        if (!compiled) {
            CompileOptions options;
            options.contexts = {formulaShape()};
            compiled = interpreter().compile(formula, fullName() + u(".Формула"), options);
        }
        auto instance = interpreter().instantiate(compiled, {context()});
        interpreter().run(*instance);
    });
}

void DialogForm::attributeChanged(const Str& folded) {
    forEachElement([&](FormElement& e) {
        auto& c = static_cast<DialogControl&>(e);
        if (c.kind() == DialogControl::Kind::Label && !c.dataPath.empty() &&
            foldName(c.dataPath) == folded)
            c.shown();
    });
}

void DialogForm::labelShown(const FormElement& label, const Str& text,
                            const nlohmann::json& color) {
    auto now = std::make_pair(toUtf8(text), color);
    auto it = labels_.find(&label);
    if (it != labels_.end() && it->second == now) return;
    labels_[&label] = now;
    nlohmann::json event = {{"event", "label"},
                            {"form", toUtf8(fullName())},
                            {"element", toUtf8(label.name())},
                            {"text", now.first},
                            {"color", color}};
    // A text and then its colour set one after the other by one handler are
    // one change of what the person sees: the window is drawn again once
    // the handler is done.
    auto* transcript = interpreter().services().find<ui::Transcript>();
    if (!transcript) return;
    if (lastLabel_.element == &label && lastLabel_.run == handlerRuns_ &&
        lastLabel_.at == transcript->events().size() && transcript->last()) {
        *transcript->last() = std::move(event);
        return;
    }
    transcript->add(std::move(event));
    lastLabel_ = {&label, handlerRuns_, transcript->events().size()};
}

ContextShape DialogForm::formulaShape() const {
    ContextShape shape(DialogContext::cls());
    for (const auto& a : model().attributes)
        shape.addProperty(foldName(fromUtf8(a.name)));
    if (module()) {
        for (const Str& v : module()->module().variableNames)
            shape.addProperty(foldName(v));
        for (const auto& m : module()->module().methods)
            shape.addMethod(foldName(m->name));
    }
    return shape;
}

std::shared_ptr<FormElement> DialogForm::makeElement(const processing::FormElement& model) {
    return std::make_shared<DialogControl>(std::static_pointer_cast<Form>(shared_from_this()),
                                           model);
}

Value DialogForm::initialValue(const processing::FormAttribute& a) {
    const char* typeName =
        a.type.types == std::vector<std::string>{"v8:ValueListType"} ? "СписокЗначений"
        : a.type.types == std::vector<std::string>{"v8:ValueTable"} ? "ТаблицаЗначений"
                                                                    : nullptr;
    if (typeName)
        if (const Constructor* make =
                interpreter().globals().findConstructor(foldName(u(typeName))))
            return (*make)(interpreter(), Args());
    return Form::initialValue(a);
}

std::vector<ContextShape> DialogForm::moduleShapes() const {
    ContextShape shape(DialogContext::cls());
    for (const auto& a : model().attributes)
        shape.addProperty(foldName(fromUtf8(a.name)));
    return {shape};
}

std::shared_ptr<DialogContext> DialogForm::context() {
    if (!context_)
        context_ = std::make_shared<DialogContext>(
            std::static_pointer_cast<DialogForm>(shared_from_this()));
    return context_;
}

std::vector<ObjectRef> DialogForm::moduleContexts() {
    return {context()};
}

void DialogForm::release() {
    Form::release();
    formulas_.clear();
    labels_.clear();
}

} // namespace bsl::forms::dialog
