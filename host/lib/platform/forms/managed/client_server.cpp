#include "platform/forms/managed/client_server.h"

#include "bsl/core/conversions.h"
#include "bsl/stdlib/collections.h"
#include "platform/identity/uuid_object.h"
#include "platform/infobase/objects/references.h"
#include "platform/ui/colors.h"

namespace bsl::forms::managed {

namespace {

bool has(const std::vector<Str>& directives, const char32_t* name) {
    Str folded = foldName(name);
    for (const Str& d : directives)
        if (d == folded) return true;
    return false;
}

std::shared_ptr<const std::unordered_set<Str>> foldedSet(std::initializer_list<const char*> names) {
    auto set = std::make_shared<std::unordered_set<Str>>();
    for (const char* n : names)
        set->insert(foldName(u(n)));
    return set;
}

[[noreturn]] void refuseToPass(const Value& v) {
    raise(u("Ошибка передачи данных между клиентом и сервером. Значение недопустимого типа (") +
          v.type().nameRu + U")");
}

} // namespace

MethodPlacement placeFormMethod(ModuleSide side, const std::vector<Str>& directives) {
    MethodPlacement p;
    const bool client = has(directives, U"НаКлиенте") || has(directives, U"AtClient");
    const bool clientServerNoContext = has(directives, U"НаКлиентеНаСервереБезКонтекста") ||
                                       has(directives, U"AtClientAtServerNoContext");
    const bool clientServer =
        has(directives, U"НаКлиентеНаСервере") || has(directives, U"AtClientAtServer");
    const bool serverNoContext =
        has(directives, U"НаСервереБезКонтекста") || has(directives, U"AtServerNoContext");
    // The rest (&НаСервере or no directive at all) is a server method with the form.
    if (clientServerNoContext || clientServer) {
        p.context = clientServer;
        return p; // compiled on both sides, runs where it is called
    }
    if (client) {
        p.present = side == ModuleSide::Client;
        return p;
    }
    p.context = !serverNoContext;
    p.local = side == ModuleSide::Server;
    return p;
}

const std::shared_ptr<const std::unordered_set<Str>>& serverOnlyGlobals() {
    static const auto names = foldedSet({"Справочники",
                                         "Catalogs",
                                         "Документы",
                                         "Documents",
                                         "РегистрыСведений",
                                         "InformationRegisters",
                                         "Метаданные",
                                         "Metadata",
                                         "Запрос",
                                         "Query",
                                         "ТаблицаЗначений",
                                         "ValueTable",
                                         "ДеревоЗначений",
                                         "ValueTree",
                                         "ХранилищеОбщихНастроек",
                                         "CommonSettingsStorage",
                                         "ЗначениеВСтрокуВнутр",
                                         "ValueToStringInternal",
                                         "ЗначениеИзСтрокиВнутр",
                                         "ValueFromStringInternal",
                                         "ВосстановитьЗначение",
                                         "RestoreValue",
                                         "СохранитьЗначение",
                                         "SaveValue",
                                         "ЗагрузитьВнешнююКомпоненту",
                                         "LoadAddIn",
                                         "ПользователиИнформационнойБазы",
                                         "InfoBaseUsers"});
    return names;
}

const std::shared_ptr<const std::unordered_set<Str>>& clientOnlyGlobals() {
    static const auto names = foldedSet({"Предупреждение",
                                         "DoMessageBox",
                                         "Вопрос",
                                         "DoQueryBox",
                                         "ПоказатьПредупреждение",
                                         "ShowMessageBox",
                                         "ПоказатьВопрос",
                                         "ShowQueryBox",
                                         "ВвестиСтроку",
                                         "InputString",
                                         "ВвестиЧисло",
                                         "InputNumber",
                                         "ВвестиДату",
                                         "InputDate",
                                         "ОткрытьФорму",
                                         "OpenForm",
                                         "ОткрытьФормуМодально",
                                         "OpenFormModal",
                                         "Состояние",
                                         "Status",
                                         "НастройкаПериода",
                                         "ДиалогРедактированияСтандартногоПериода",
                                         "StandardPeriodEditDialog"});
    return names;
}

CompileOptions sideOptions(ModuleSide side, std::vector<ContextShape> contexts) {
    CompileOptions o;
    o.contexts = std::move(contexts);
    o.placeMethod = [side](const std::vector<Str>& directives) {
        return placeFormMethod(side, directives);
    };
    o.compileBody = side == ModuleSide::Client;
    o.hiddenGlobals = side == ModuleSide::Client ? serverOnlyGlobals() : clientOnlyGlobals();
    return o;
}

Value crossBoundary(const Value& v) {
    if (!v.isObject()) return v;
    Object* o = v.asObject().get();
    if (dynamic_cast<infobase::Reference*>(o) || dynamic_cast<ui::ColorObject*>(o) ||
        dynamic_cast<identity::UuidObject*>(o))
        return v;
    if (auto* a = dynamic_cast<ArrayObject*>(o)) {
        std::vector<Value> items;
        for (const Value& item : a->items)
            items.push_back(crossBoundary(item));
        return makeArray(std::move(items));
    }
    if (auto* s = dynamic_cast<StructureObject*>(o)) {
        auto copy = std::make_shared<StructureObject>();
        for (size_t i = 0; i < s->keys.size(); ++i)
            copy->insert(s->keys[i], crossBoundary(s->values[i]));
        return Value::object(copy);
    }
    if (auto* m = dynamic_cast<MapObject*>(o)) {
        auto copy = std::make_shared<MapObject>();
        for (size_t i = 0; i < m->keys.size(); ++i)
            copy->insert(crossBoundary(m->keys[i]), crossBoundary(m->values[i]));
        return Value::object(copy);
    }
    if (auto* l = dynamic_cast<ValueListObject*>(o)) {
        auto copy = std::make_shared<ValueListObject>();
        for (const auto& item : l->items)
            copy->add(crossBoundary(item->value), item->text, item->check, item->picture);
        return Value::object(copy);
    }
    refuseToPass(v);
}

} // namespace bsl::forms::managed
