#include "platform/forms/register_forms.h"

#include <stdexcept>

#include "bsl/core/conversions.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/catalog_choice_form.h"
#include "platform/forms/ordinary_form.h"
#include "platform/forms/processing_object.h"
#include "platform/ui/notifications.h"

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
// "Справочник.<Имя>.ФормаВыбора" / ".ФормаВыбораГруппы" / ".ФормаСписка";
// owner, key and parameters are the form's before its creation handlers run.
std::shared_ptr<Form> formByName(Interpreter& in, const Str& name, const Value& parameters,
                                 const Value& owner, const Value& uniqueKey) {
    std::vector<Str> parts = splitName(name);
    if (parts.size() == 4 &&
        (sameName(parts[0], u("ВнешняяОбработка")) ||
         sameName(parts[0], u("ExternalDataProcessor"))) &&
        (sameName(parts[2], u("Форма")) || sameName(parts[2], u("Form")))) {
        if (auto* p = windows(in).findProcessing(parts[1]))
            return p->getForm(parts[3], owner, uniqueKey, parameters);
    }
    if (parts.size() == 3 &&
        (sameName(parts[0], u("Справочник")) || sameName(parts[0], u("Catalog")))) {
        auto f = makeCatalogForm(in, parts[1], parts[2]);
        f->applyParameters(parameters);
        if (owner.isObject()) f->owner = owner.asObject();
        f->uniqueKey = uniqueKey;
        return f;
    }
    raise(u("Неизвестное имя формы (") + name + U")");
}

// The global open calls of each 8.x generation: 8.1
// ОткрытьФорму(Форма, Владелец, КлючУникальности); later
// ОткрытьФорму(ИмяФормы, Параметры, Владелец, Уникальность, Окно); 8.3 adds
// НавигационнаяСсылка, ОписаниеОповещенияОЗакрытии and РежимОткрытияОкна
// (the window arguments are accepted and not used). 7.7 opens forms its own
// way (its report dialogs register ОткрытьФорму).
struct OpenCalls {
    bool ownerSecond; // (Форма, Владелец, ...) rather than (ИмяФормы, Параметры, Владелец, ...)
    int most, mostModal;
};

OpenCalls openCalls(Generation g) {
    switch (g) {
    case Generation::V81:
        return {true, 3, 2};
    case Generation::V82:
        return {false, 5, 4};
    case Generation::V83:
        return {false, 8, 4};
    case Generation::V77:
        break;
    }
    throw std::logic_error("the 8.x forms are registered for a 7.7 interpreter");
}

// The form a global open call means, with its owner and key.
std::shared_ptr<Form> formOfCall(Interpreter& in, Args a) {
    bool old = openCalls(in.generation()).ownerSecond;
    size_t ownerAt = old ? 1 : 2;
    Value parameters = !old && a.size() > 1 ? a[1] : Value();
    Value owner = a.size() > ownerAt ? a[ownerAt] : Value();
    Value key = a.size() > ownerAt + 1 ? a[ownerAt + 1] : Value();
    Value onClose = a.size() > 6 ? a[6] : Value();
    ui::requireNotifyDescription(onClose, 6);
    std::shared_ptr<Form> f;
    if (!a[0].isObject()) {
        f = formByName(in, bsl::presentation(a[0]), parameters, owner, key);
    } else {
        f = std::dynamic_pointer_cast<Form>(a[0].asObject());
        if (!f) badArgument(0);
        if (!old && a.size() > 1) f->applyParameters(parameters);
        if (owner.isObject()) f->owner = owner.asObject();
        if (!key.isUndefined()) f->uniqueKey = key;
    }
    if (!onClose.isUndefined()) f->closeNotification = onClose;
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
    const OpenCalls calls = openCalls(in.generation());
    defineFunction(in, "ОткрытьФорму", "OpenForm", 1, calls.most, [](Interpreter& i, Args a) {
        auto f = formOfCall(i, a);
        f->open(false);
        return Value::object(f);
    });
    defineFunction(in, "ОткрытьФормуМодально", "OpenFormModal", 1, calls.mostModal,
                   [](Interpreter& i, Args a) { return formOfCall(i, a)->openModal(); });
    // The generation table keeps ПолучитьФорму from 8.1.
    defineFunction(in, "ПолучитьФорму", "GetForm", 1, 4,
                   [](Interpreter& i, Args a) { return Value::object(formOfCall(i, a)); });
    registerCatalogForms(in);
}

} // namespace bsl::forms
