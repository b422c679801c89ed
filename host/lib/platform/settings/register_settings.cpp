#include "platform/settings/register_settings.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/internal_string.h"
#include "platform/settings/reference_internal_form.h"

namespace bsl::settings {
namespace {

// ХранилищеОбщихНастроек: the storage of the settings of the current user
// (or of the one named), by object key and settings key.
class CommonSettingsStorage : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
};

Str userArg(Interpreter& in, Args a, size_t i) {
    return given(a, i) ? strArg(a, i) : in.services().get<SavedSettings>().userName();
}

const ClassInfo& CommonSettingsStorage::cls() {
    static ClassInfo c("СтандартноеХранилищеНастроекМенеджер", "StandardSettingsStorageManager");
    static bool described = [] {
        using S = CommonSettingsStorage;
        // Сохранить(КлючОбъекта, КлючНастроек, Настройки, ОписаниеНастроек, ИмяПользователя)
        c.procedure<S>("Сохранить", "Save", 3, 5,
                       [](S&, Interpreter& in, Args a) {
                           SavedSettings& saved = in.services().get<SavedSettings>();
                           Str value = valueToInternalString(in, a[2]);
                           saved.saveCommon(userArg(in, a, 4), strArg(a, 0), strArg(a, 1), value);
                       })
            // Загрузить(КлючОбъекта, КлючНастроек, ОписаниеНастроек, ИмяПользователя)
            .function<S>("Загрузить", "Load", 1, 4, [](S&, Interpreter& in, Args a) {
                SavedSettings& saved = in.services().get<SavedSettings>();
                auto value = saved.commonValue(userArg(in, a, 3), strArg(a, 0), strArg(a, 1));
                return value ? valueFromInternalString(in, *value) : Value();
            });
        return true;
    }();
    (void)described;
    return c;
}

void registerSavedValues(Interpreter& in) {
    defineProcedure(in, "СохранитьЗначение", "SaveValue", 2, 2, [](Interpreter& i, Args a) {
        SavedSettings& saved = i.services().get<SavedSettings>();
        saved.saveValue(saved.userName(), strArg(a, 0), valueToInternalString(i, a[1]));
    });
    defineFunction(in, "ИмяПользователя", "UserName", 0, 0, [](Interpreter& i, Args) {
        return str(i.services().get<SavedSettings>().userName());
    });
    defineFunction(in, "ПолноеИмяПользователя", "UserFullName", 0, 0, [](Interpreter& i, Args) {
        return str(i.services().get<SavedSettings>().fullUserName());
    });
}

Value restoredValue(Interpreter& in, Args a) {
    SavedSettings& saved = in.services().get<SavedSettings>();
    auto value = saved.savedValue(saved.userName(), textArg(in, a, 0));
    return value ? valueFromInternalString(in, *value) : Value();
}

void registerRestoreValue8(Interpreter& in) {
    defineFunction(in, "ВосстановитьЗначение", "RestoreValue", 1, 1,
                   [](Interpreter& i, Args a) { return restoredValue(i, a); });
}

// 7.7: ВосстановитьЗначение(Ид, Список) also fills a list of a form in place.
void registerRestoreValue77(Interpreter& in) {
    defineFunction(in, "ВосстановитьЗначение", "RestoreValue", 1, 2, [](Interpreter& i, Args a) {
        Value v = restoredValue(i, a);
        auto* target = a.size() > 1 && a[1].isObject()
                           ? dynamic_cast<ValueListObject*>(a[1].asObject().get())
                           : nullptr;
        auto* read = v.isObject() ? dynamic_cast<ValueListObject*>(v.asObject().get()) : nullptr;
        if (target && read) target->items = read->items;
        return v;
    });
}

void registerCommonSettingsStorage(Interpreter& in) {
    static const Value storage = Value::object(std::make_shared<CommonSettingsStorage>());
    in.globals().addProperty(GlobalProperty{u("ХранилищеОбщихНастроек"), u("CommonSettingsStorage"),
                                            [](Interpreter&) { return storage; }});
}

} // namespace

void registerSettings(Interpreter& in, std::shared_ptr<SavedSettings> settings) {
    in.services().provide(std::move(settings));
    in.services().provide<InternalFormExtension>(std::make_shared<ReferenceInternalForm>());
    installParts(in, {.shared = {registerSavedValues},
                      .v8 = {registerRestoreValue8, registerCommonSettingsStorage},
                      .v77 = {registerRestoreValue77}});
}

} // namespace bsl::settings
