#include "platform/forms/ordinary_form.h"

#include "bsl/core/conversions.h"
#include "bsl/lang/nodes.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/ordinary_elements.h"
#include "platform/forms/processing_object.h"

namespace bsl::forms {

namespace {
using F = OrdinaryForm;
}

const ClassInfo& OrdinaryForm::cls() {
    static ClassInfo c("Форма", "Form");
    static bool described = [] {
        describeSharedMembers(c, "Caption");
        c.property<F>("ЭлементыФормы", "Controls",
                      [](F& f) {
                          return Value::object(std::make_shared<FormElementsObject>(
                              std::static_pointer_cast<Form>(f.shared_from_this())));
                      })
            .function<F>("ОткрытьМодально", "DoModal", 0, 1,
                         [](F& f, Interpreter&, Args) { return f.openModal(); })
            .procedure<F>("ОбновитьОтображениеДанных", "RefreshDataRepresentation", 0, 0,
                          [](F&, Interpreter&, Args) {});
        return true;
    }();
    (void)described;
    return c;
}

bool OrdinaryForm::getDynamic(const Str& folded, Value& out) {
    return attribute(folded, out);
}

bool OrdinaryForm::setDynamic(const Str& folded, const Value& value) {
    return setAttribute(folded, value);
}

const MethodDef* OrdinaryForm::findDynamicMethod(const Str& folded) {
    if (!module()) return nullptr;
    const Method* m = module()->module().findMethod(folded);
    if (!m || !m->exported) return nullptr;
    for (const auto& def : exported_)
        if (foldName(def->nameRu) == folded) return def.get();
    auto def = memberOfMethod(*m);
    Str name = m->name;
    def->call = [name](Object& o, Interpreter& in, Args a) {
        auto& self = static_cast<F&>(o);
        // A released form (the session ended) has no module left to call.
        if (!self.module()) raise(u("Метод объекта не обнаружен (") + name + U")");
        std::vector<Value> args(a.begin(), a.end());
        Value result = in.call(*self.module(), name, args);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = args[i];
        return result;
    };
    exported_.push_back(std::move(def));
    return exported_.back().get();
}

void OrdinaryForm::release() {
    Form::release();
    exported_.clear();
}

std::shared_ptr<FormElement> OrdinaryForm::makeElement(const processing::FormElement& model) {
    return makeOrdinaryElement(std::static_pointer_cast<Form>(shared_from_this()), model);
}

std::vector<ContextShape> OrdinaryForm::moduleShapes() const {
    ContextShape form(cls());
    for (const auto& a : model().attributes)
        form.addProperty(foldName(fromUtf8(a.name)));
    std::vector<ContextShape> shapes = {form};
    if (object()) shapes.push_back(object()->shape());
    return shapes;
}

std::vector<ObjectRef> OrdinaryForm::moduleContexts() {
    std::vector<ObjectRef> contexts = {shared_from_this()};
    if (object()) contexts.push_back(sharedObject());
    return contexts;
}

bool OrdinaryForm::open(bool modal) {
    bool wasOpen = isOpen();
    if (!Form::open(modal)) return false;
    if (!wasOpen && isOpen()) recordTablesShown(*this);
    return true;
}

// ---- ЭлементыФормы ------------------------------------------------------------

const ClassInfo& FormElementsObject::cls() {
    static ClassInfo c("ЭлементыФормы", "Controls");
    static bool described = [] {
        c.function<FormElementsObject>("Количество", "Count", 0, 0,
                                       [](FormElementsObject& e, Interpreter&, Args) {
                                           int64_t n = 0;
                                           e.form().forEachElement([&](FormElement&) { ++n; });
                                           return num(n);
                                       })
            .function<FormElementsObject>(
                "Найти", "Find", 1, 1, [](FormElementsObject& e, Interpreter&, Args a) {
                    return Value::object(e.form().sharedElement(strArg(a, 0)));
                });
        return true;
    }();
    (void)described;
    return c;
}

bool FormElementsObject::getDynamic(const Str& folded, Value& out) {
    auto e = form_->sharedElement(folded);
    if (!e) return false;
    out = Value::object(e);
    return true;
}

Value FormElementsObject::getIndexed(const Value& key) {
    if (key.isString()) {
        if (auto e = form_->sharedElement(key.asString())) return Value::object(e);
        raise(u("Элемент формы не найден (") + key.asString() + U")");
    }
    std::vector<std::shared_ptr<FormElement>> all;
    form_->forEachElement([&](FormElement& e) {
        all.push_back(std::static_pointer_cast<FormElement>(e.shared_from_this()));
    });
    auto i = toNumber(key).truncate().toInt64();
    if (!i || *i < 0 || static_cast<size_t>(*i) >= all.size())
        raise("Индекс находится за границами диапазона");
    return Value::object(all[static_cast<size_t>(*i)]);
}

std::unique_ptr<Iterator> FormElementsObject::iterate() {
    std::vector<Value> all;
    form_->forEachElement(
        [&](FormElement& e) { all.push_back(Value::object(e.shared_from_this())); });
    auto array = std::make_shared<ArrayObject>();
    array->items = std::move(all);
    return array->iterate();
}

} // namespace bsl::forms
