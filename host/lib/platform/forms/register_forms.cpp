#include "platform/forms/register_forms.h"

#include "bsl/core/conversions.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/catalog_choice_form.h"
#include "platform/forms/ordinary_form.h"
#include "platform/forms/processing_object.h"

namespace bsl::forms {

namespace {

std::vector<Str> splitName(const Str& name) {
    std::vector<Str> parts;
    size_t start = 0;
    while (true) {
        size_t dot = name.find(U'.', start);
        parts.push_back(name.substr(start, dot == Str::npos ? Str::npos : dot - start));
        if (dot == Str::npos) break;
        start = dot + 1;
    }
    return parts;
}

// A form by its full name: "ВнешняяОбработка.<Имя>.Форма.<Форма>",
// "Справочник.<Имя>.ФормаВыбора" / ".ФормаВыбораГруппы" / ".ФормаСписка".
std::shared_ptr<Form> formByName(Interpreter& in, const Str& name) {
    std::vector<Str> parts = splitName(name);
    if (parts.size() == 4 &&
        (sameName(parts[0], u("ВнешняяОбработка")) ||
         sameName(parts[0], u("ExternalDataProcessor"))) &&
        (sameName(parts[2], u("Форма")) || sameName(parts[2], u("Form")))) {
        if (auto* p = windows(in).findProcessing(parts[1])) return p->getForm(parts[3]);
    }
    if (parts.size() == 3 &&
        (sameName(parts[0], u("Справочник")) || sameName(parts[0], u("Catalog"))))
        return makeCatalogForm(in, parts[1], parts[2]);
    raise(u("Неизвестное имя формы (") + name + U")");
}

// Параметры of a form opened by name: the choice settings the platform knows.
void applyParameters(Form& f, const Value& parameters) {
    f.parameters = parameters;
    if (!parameters.isObject()) return;
    auto* s = dynamic_cast<StructureObject*>(parameters.asObject().get());
    if (!s) badArgument(1);
    for (size_t i = 0; i < s->keys.size(); ++i) {
        Str k = foldName(s->keys[i]);
        if (k == foldName(u("ЗакрыватьПриВыборе")))
            f.closeOnChoice = toBoolean(s->values[i]);
        else if (k == foldName(u("МножественныйВыбор")))
            f.multipleChoice = toBoolean(s->values[i]);
        else if (k == foldName(u("РежимВыбора")))
            f.choiceMode = toBoolean(s->values[i]);
        else if (k == foldName(u("ВыборГруппИЭлементов")))
            f.choiceOfGroups = s->values[i];
    }
}

// The form a global open call means, with its owner and key, by generation:
// 8.1 ОткрытьФорму(Форма, Владелец, КлючУникальности); later
// ОткрытьФорму(ИмяФормы, Параметры, Владелец, Уникальность).
std::shared_ptr<Form> formOfCall(Interpreter& in, Args a) {
    bool old = in.generation() == Generation::V81;
    size_t ownerAt = old ? 1 : 2;
    std::shared_ptr<Form> f;
    if (a[0].isObject()) {
        f = std::dynamic_pointer_cast<Form>(a[0].asObject());
        if (!f) badArgument(0);
    } else {
        f = formByName(in, bsl::presentation(a[0]));
    }
    if (!old && a.size() > 1) applyParameters(*f, a[1]);
    if (a.size() > ownerAt && a[ownerAt].isObject()) f->owner = a[ownerAt].asObject();
    if (a.size() > ownerAt + 1 && !a[ownerAt + 1].isUndefined()) f->uniqueKey = a[ownerAt + 1];
    return f;
}

} // namespace

void registerForms(Interpreter& in, ClientMode mode) {
    Windows& w = windows(in);
    w.clientMode = mode;
    w.setMaker(processing::FormKind::Ordinary, [](Interpreter& i, const processing::Form& model,
                                                  std::shared_ptr<ProcessingObject> o) {
        return std::make_shared<OrdinaryForm>(i, model, std::move(o));
    });
    int most = in.generation() == Generation::V81 ? 3 : 5;
    defineFunction(in, "ОткрытьФорму", "OpenForm", 1, most, [](Interpreter& i, Args a) {
        auto f = formOfCall(i, a);
        f->open(false);
        return Value::object(f);
    });
    defineFunction(in, "ОткрытьФормуМодально", "OpenFormModal", 1, most - 1,
                   [](Interpreter& i, Args a) { return formOfCall(i, a)->openModal(); });
    if (in.generation() != Generation::V81)
        defineFunction(in, "ПолучитьФорму", "GetForm", 1, 4,
                       [](Interpreter& i, Args a) { return Value::object(formOfCall(i, a)); });
    registerCatalogForms(in);
}

} // namespace bsl::forms
