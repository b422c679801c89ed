#include "managed_fixture.h"

#include "platform/forms/managed/managed_form.h"
#include "platform/forms/processing_object.h"
#include "platform/forms/register_forms.h"
#include "platform/forms/session_windows.h"
#include "platform/ui/register_ui.h"

namespace bsl::test {

namespace {

processing::TypeDescription typeOf(const char* name) {
    processing::TypeDescription t;
    t.types.push_back(name);
    if (std::string(name) == "xs:decimal") t.digits = 10;
    return t;
}

processing::FormElement element(const char* kind, const char* name, const char* dataPath = "") {
    processing::FormElement e;
    e.kind = kind;
    e.name = name;
    e.dataPath = dataPath;
    return e;
}

} // namespace

ManagedFormFixture::ManagedFormFixture() {
    registerStandardLibrary(in);
    ui::registerUserInterface(in, transcript, user);
    forms::registerForms(in, forms::ClientMode::Managed);
    forms::managed::registerManagedForms(in);
}

ManagedFormFixture::~ManagedFormFixture() {
    forms::windows(in).releaseAll();
}

std::shared_ptr<forms::Form> ManagedFormFixture::makeForm(const std::string& source,
                                                          const std::string& objectModule) {
    model_ = std::make_shared<processing::Processing>();
    model_->name = "Тест";
    model_->objectModuleText = objectModule;
    model_->attributes.push_back({"Текст", "", typeOf("xs:string"), {}});

    processing::Form form;
    form.name = "Форма";
    form.kind = processing::FormKind::Managed;
    form.title = "Тестовая форма";
    for (const char* event : {"ПриСозданииНаСервере", "ПриОткрытии", "ПриЗакрытии"})
        if (source.find(std::string("Процедура ") + event + "(") != std::string::npos)
            form.events[event] = event; // as the designer binds a handler that exists

    processing::FormAttribute object;
    object.name = "Объект";
    object.type = typeOf("cfg:ExternalDataProcessorObject.Тест");
    object.mainAttribute = true;
    form.attributes.push_back(object);
    for (auto [name, type] : {std::pair{"Имя", "xs:string"}, std::pair{"Сумма", "xs:decimal"},
                              std::pair{"Флаг", "xs:boolean"}}) {
        processing::FormAttribute a;
        a.name = name;
        a.type = typeOf(type);
        form.attributes.push_back(a);
    }
    processing::FormAttribute table;
    table.name = "Таблица";
    table.type = typeOf("v8:ValueTable");
    table.columns.push_back({"Получатель", "", typeOf("xs:string"), {}});
    form.attributes.push_back(table);

    auto field = element("InputField", "ПолеИмя", "Имя");
    field.events["ПриИзменении"] = "ИмяПриИзменении";
    field.choiceList = {{"Анна", "Анна"}, {"Борис", "Борис"}};
    form.elements.push_back(field);
    form.elements.push_back(element("CheckBoxField", "Флажок", "Флаг"));
    form.elements.push_back(element("LabelDecoration", "ДекорацияСтатус"));
    auto count = element("Button", "КнопкаПосчитать");
    count.command = "Form.Command.Посчитать";
    form.elements.push_back(count);
    auto close = element("Button", "КнопкаЗакрыть");
    close.command = "Form.StandardCommand.Close";
    form.elements.push_back(close);
    auto list = element("Table", "ТаблицаСписок", "Таблица");
    list.events["ПриАктивизацииСтроки"] = "СписокПриАктивизацииСтроки";
    list.events["ПередНачаломДобавления"] = "СписокПередНачаломДобавления";
    list.children.push_back(element("InputField", "ТаблицаСписокПолучатель", "Таблица.Получатель"));
    form.elements.push_back(list);
    form.commands.push_back({"Посчитать", "Посчитать", "Посчитать", {}});
    form.moduleText = source;
    model_->forms.push_back(std::move(form));
    model_->defaultManagedForm = "Форма";

    auto object_ = forms::ProcessingObject::load(in, model_);
    return object_->getForm(U"Форма");
}

std::vector<std::string> ManagedFormFixture::texts(std::string_view kind) const {
    std::vector<std::string> out;
    for (const auto& e : transcript->eventsOf(kind))
        out.push_back(e.value("text", ""));
    return out;
}

} // namespace bsl::test
