// The example processing read whole: what the forms layer gets of it.
#include "platform/processing/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace fs = std::filesystem;
using namespace bsl::processing;

namespace {

const Processing& example() {
    static const Processing p = readProcessing(EXAMPLE_PROCESSING);
    return p;
}

const FormElement* findElement(const std::vector<FormElement>& elements, const std::string& name) {
    for (const auto& e : elements) {
        if (e.name == name) return &e;
        if (const auto* inner = findElement(e.children, name)) return inner;
    }
    return nullptr;
}

const FormElement& element(const Form& form, const std::string& name) {
    const FormElement* e = findElement(form.elements, name);
    if (!e) throw std::runtime_error("no element " + name + " in " + form.name);
    return *e;
}

const Form& form(const std::string& name) {
    const Form* f = example().findForm(name);
    if (!f) throw std::runtime_error("no form " + name);
    return *f;
}

std::string typeText(const TypeDescription& t) {
    std::string s;
    for (const auto& n : t.types)
        s += (s.empty() ? "" : "|") + n;
    return s + "/" + std::to_string(t.stringLength) + (t.fixedLength ? "F" : "") + "/" +
           std::to_string(t.digits) + "." + std::to_string(t.fractionDigits) +
           (t.nonNegative ? "+" : "") + "/" + t.dateFractions;
}

} // namespace

TEST(Example, ProcessingIdentityAndMainForms) {
    const Processing& p = example();
    EXPECT_EQ(p.name, "Пример");
    EXPECT_EQ(p.synonym, "Пример обработки");
    EXPECT_EQ(p.formatVersion, "2.8");
    EXPECT_EQ(p.rootFile.filename(), "Пример.xml");
    EXPECT_EQ(p.defaultForm, "Основная");
    EXPECT_EQ(p.auxiliaryForm, "ФормаУправляемая");
    EXPECT_EQ(p.defaultManagedForm, "ФормаУправляемая");
    ASSERT_NE(p.mainForm(FormKind::Ordinary), nullptr);
    EXPECT_EQ(p.mainForm(FormKind::Ordinary)->name, "Основная");
    ASSERT_NE(p.mainForm(FormKind::Managed), nullptr);
    EXPECT_EQ(p.mainForm(FormKind::Managed)->name, "ФормаУправляемая");
    std::vector<std::pair<std::string, FormKind>> forms;
    for (const auto& f : p.forms)
        forms.emplace_back(f.name, f.kind);
    EXPECT_EQ(forms, (std::vector<std::pair<std::string, FormKind>>{
                         {"Основная", FormKind::Ordinary},
                         {"ФормаУправляемая", FormKind::Managed},
                         {"ФормаВыбора", FormKind::Ordinary},
                         {"ФормаВыбораУправляемая", FormKind::Managed}}));
}

TEST(Example, AttributeTypesWithTheirQualifiers) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ТекстСообщения", "xs:string/100/0.0/"},
        {"СимволыВсего", "xs:decimal/0/10.0+/"},
        {"Сумма", "xs:decimal/0/15.2/"},
        {"ДатаОтправки", "xs:dateTime/0/0.0/DateTime"},
        {"ДатаНачала", "xs:dateTime/0/0.0/Date"},
        {"Отложенная", "xs:boolean/0/0.0/"},
        {"Клиент", "cfg:CatalogRef.Клиенты/0/0.0/"},
        {"Пол", "cfg:EnumRef.Пол/0/0.0/"},
        {"Канал", "xs:decimal/0/1.0+/"},
        {"Подпись", "xs:string/20/0.0/"},
        {"Примечание", "xs:string/0/0.0/"},
    };
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& a : example().attributes)
        read.emplace_back(a.name, typeText(a.type));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(example().attributes.front().synonym, "Текст сообщения");
}

TEST(Example, TabularSectionColumns) {
    ASSERT_EQ(example().tabularSections.size(), 1u);
    const auto& ts = example().tabularSections.front();
    EXPECT_EQ(ts.name, "Источники");
    std::vector<std::pair<std::string, std::string>> read;
    for (const auto& c : ts.columns)
        read.emplace_back(c.name, typeText(c.type));
    EXPECT_EQ(read, (std::vector<std::pair<std::string, std::string>>{
                        {"ИмяСправочника", "xs:string/100/0.0/"},
                        {"Активный", "xs:boolean/0/0.0/"},
                        {"Получатель", "cfg:CatalogRef.Клиенты/0/0.0/"}}));
}

TEST(Example, TemplateAndModulesWithoutByteOrderMark) {
    ASSERT_EQ(example().templates.size(), 1u);
    const Template& t = example().templates.front();
    EXPECT_EQ(t.name, "МакетТекст");
    EXPECT_EQ(t.templateType, "TextDocument");
    EXPECT_EQ(t.dataFile.filename(), "Template.txt");
    EXPECT_TRUE(fs::is_regular_file(t.dataFile));

    // The object module is stored with a byte-order mark, the form modules
    // without: both read the same.
    EXPECT_EQ(example().objectModuleText.rfind("// Модуль объекта", 0), 0u);
    EXPECT_NE(example().objectModuleText.find("Функция Версия() Экспорт"), std::string::npos);
    EXPECT_EQ(form("Основная").moduleText.rfind("// Обычная форма", 0), 0u);
    EXPECT_NE(form("ФормаУправляемая").moduleText.find("&НаСервереБезКонтекста"),
              std::string::npos);
    EXPECT_EQ(form("ФормаУправляемая").modulePath.filename(), "Module.bsl");
}

TEST(Example, OrdinaryFormEventsAttributesAndCommandBar) {
    const Form& f = form("Основная");
    EXPECT_EQ(f.title, "Пример (обычная форма)");
    EXPECT_EQ(f.layoutFile.filename(), "OrdinaryForm.xml");
    EXPECT_EQ(f.events,
              (std::map<std::string, std::string>{{"ПередОткрытием", "ПередОткрытием"},
                                                  {"ПриОткрытии", "ПриОткрытии"},
                                                  {"ПриЗакрытии", "ПриЗакрытии"},
                                                  {"ОбработкаВыбора", "ОбработкаВыбора"},
                                                  {"ОбработкаПодбора", "ОбработкаПодбора"}}));
    ASSERT_EQ(f.attributes.size(), 3u);
    EXPECT_EQ(typeText(f.attributes[0].type), "v8:ValueListType/0/0.0/");
    EXPECT_EQ(f.attributes[0].title, "Получатели");
    const FormAttribute& result = f.attributes[2];
    EXPECT_EQ(typeText(result.type), "v8:ValueTable/0/0.0/");
    ASSERT_EQ(result.columns.size(), 2u);
    EXPECT_EQ(result.columns[1].name, "Сумма");
    EXPECT_EQ(typeText(result.columns[1].type), "xs:decimal/0/10.2/");

    const FormElement& bar = f.elements.front();
    EXPECT_EQ(bar.kind, "КоманднаяПанель");
    std::vector<std::string> items;
    for (const auto& c : bar.children)
        items.push_back(c.kind + ":" + c.name);
    EXPECT_EQ(items, (std::vector<std::string>{"Кнопка:Отправить", "Подменю:Платежи",
                                               "Разделитель:Разделитель1", "Кнопка:Закрыть"}));
    EXPECT_EQ(bar.children[0].events.at("Нажатие"), "ОсновныеДействияФормыОтправить");
    EXPECT_EQ(bar.children[1].children.at(1).events.at("Нажатие"),
              "ОсновныеДействияФормыПлатежиЗаПериод");
    EXPECT_EQ(bar.children[3].properties.at("СтандартноеДействие"), "Закрыть");
}

TEST(Example, OrdinaryFormElementsOfEveryKind) {
    const Form& f = form("Основная");
    struct Row {
        std::string name, kind, dataPath, event, handler;
    };
    const std::vector<Row> rows = {
        {"ТекстСообщения", "ПолеВвода", "ТекстСообщения", "ПриИзменении",
         "ТекстСообщенияПриИзменении"},
        {"Клиент", "ПолеВвода", "Клиент", "НачалоВыбора", "КлиентНачалоВыбора"},
        {"Отложенная", "Флажок", "Отложенная", "ПриИзменении", "ОтложеннаяПриИзменении"},
        {"ПолеПодпись", "ПолеВыбора", "ВыборПодпись", "ПриИзменении", "ПолеПодписьПриИзменении"},
        {"Канал", "Переключатель", "Канал", "ПриИзменении", "КаналПриИзменении"},
        {"Получатели", "ПолеСписка", "СписокКлиентов", "Выбор", "ПолучателиВыбор"},
        {"ДобавитьФамилию", "Кнопка", "", "Нажатие", "ДобавитьФамилиюНажатие"},
        {"СкрытаяКнопка", "Кнопка", "", "Нажатие", "ДобавитьФамилиюНажатие"},
        {"ТабличноеПолеИсточники", "ТабличноеПоле", "Источники", "ПередНачаломДобавления",
         "ТабличноеПолеИсточникиПередНачаломДобавления"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FormElement& e = element(f, row.name);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.dataPath, row.dataPath);
        ASSERT_TRUE(e.events.count(row.event));
        EXPECT_EQ(e.events.at(row.event), row.handler);
    }
    EXPECT_EQ(element(f, "ДатаОтправки").properties.at("Доступность"), "Ложь");
    EXPECT_EQ(element(f, "СкрытаяКнопка").properties.at("Видимость"), "Ложь");
    EXPECT_EQ(element(f, "СтатусСтрока").kind, "Надпись");
    EXPECT_EQ(element(f, "ВсегоСимволов").title, "Всего символов:");
    EXPECT_EQ(element(f, "Канал").choiceList,
              (std::vector<std::pair<std::string, std::string>>{
                  {"0", "Обычный"}, {"1", "Дорогой"}, {"2", "Цифровой"}}));
    const FormElement& table = element(f, "ТабличноеПолеИсточники");
    EXPECT_EQ(table.events.size(), 3u);
    ASSERT_EQ(table.children.size(), 3u);
    EXPECT_EQ(table.children[2].kind, "Колонка");
    EXPECT_EQ(table.children[2].dataPath, "Получатель");
}

TEST(Example, ManagedFormTranslatesEventsAndKeepsCommands) {
    const Form& f = form("ФормаУправляемая");
    EXPECT_EQ(f.title, "Пример (управляемая форма)");
    EXPECT_EQ(f.properties.at("AutoTitle"), "false");
    EXPECT_EQ(f.events,
              (std::map<std::string, std::string>{{"ПриСозданииНаСервере", "ПриСозданииНаСервере"},
                                                  {"ПриОткрытии", "ПриОткрытии"},
                                                  {"ПередЗакрытием", "ПередЗакрытием"},
                                                  {"ПриЗакрытии", "ПриЗакрытии"},
                                                  {"ОбработкаВыбора", "ОбработкаВыбора"}}));
    const FormElement& bar = f.elements.front();
    EXPECT_EQ(bar.kind, "AutoCommandBar");
    EXPECT_EQ(bar.name, "ФормаКоманднаяПанель");
    ASSERT_EQ(bar.children.size(), 3u);
    EXPECT_EQ(bar.children[2].command, "Form.StandardCommand.Close");
    EXPECT_EQ(bar.children[0].properties.at("Type"), "CommandBarButton");

    std::vector<std::string> commands;
    for (const auto& c : f.commands)
        commands.push_back(c.name + "=" + c.action);
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "Отправить=Отправить", "ДобавитьФамилию=ДобавитьФамилию",
                            "ДобавитьПолучателя=ДобавитьПолучателя", "ПлатежиВсе=ПлатежиВсе",
                            "ВыбратьЗначение=ВыбратьЗначение"}));

    ASSERT_EQ(f.attributes.size(), 7u);
    EXPECT_TRUE(f.attributes[0].mainAttribute);
    EXPECT_EQ(typeText(f.attributes[0].type), "cfg:ExternalDataProcessorObject.Пример/0/0.0/");
    EXPECT_TRUE(f.attributes[4].savedData);
    EXPECT_FALSE(f.attributes[1].savedData);
    const FormAttribute& recipients = f.attributes[6];
    EXPECT_EQ(recipients.name, "л_Получатели");
    ASSERT_EQ(recipients.columns.size(), 1u);
    EXPECT_EQ(typeText(recipients.columns[0].type), "cfg:CatalogRef.Клиенты/0/0.0/");
}

TEST(Example, ManagedFormElementsOfEveryKind) {
    const Form& f = form("ФормаУправляемая");
    struct Row {
        std::string name, kind, dataPath, event, handler;
    };
    const std::vector<Row> rows = {
        {"ПолеТекстСМС", "InputField", "л_ТекстСМС", "ПриИзменении", "ПолеТекстСМСПриИзменении"},
        {"ПолеКлиент", "InputField", "Объект.Клиент", "НачалоВыбора", "ПолеКлиентНачалоВыбора"},
        {"ПолеОтложенная", "CheckBoxField", "л_Отложенная", "ПриИзменении",
         "ПолеОтложеннаяПриИзменении"},
        {"ОтправкаПоДорогомуКаналу", "RadioButtonField", "Объект.Канал", "ПриИзменении",
         "ОтправкаПоДорогомуКаналуПриИзменении"},
        {"ТаблицаПолучатели", "Table", "л_Получатели", "ПриАктивизацииСтроки",
         "ТаблицаПолучателиПриАктивизацииСтроки"},
        {"ТаблицаПолучатели", "Table", "л_Получатели", "Выбор", "ТаблицаПолучателиВыбор"},
        {"ТаблицаПолучатели", "Table", "л_Получатели", "ПередНачаломДобавления",
         "ТаблицаПолучателиПередНачаломДобавления"},
        {"ДекорацияСтатус", "LabelDecoration", "", "Нажатие", "ДекорацияСтатусНажатие"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + " " + row.event);
        const FormElement& e = element(f, row.name);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.dataPath, row.dataPath);
        ASSERT_TRUE(e.events.count(row.event));
        EXPECT_EQ(e.events.at(row.event), row.handler);
    }
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"ГруппаШапка", "UsualGroup"},
        {"ПолеСимволы", "LabelField"},
        {"Страницы", "Pages"},
        {"СтраницаИсточники", "Page"},
        {"КоманднаяПанельКнопок", "CommandBar"},
        {"ГруппаКнопок", "ButtonGroup"},
        {"ПодменюПлатежи", "Popup"},
        {"КнопкаПлатежиВсе", "Button"}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(element(f, name).kind, kind) << name;
    EXPECT_EQ(element(f, "ДобавитьФамилию").command, "Form.Command.ДобавитьФамилию");
    EXPECT_EQ(element(f, "ДобавитьФамилию").title, "Фамилия");
    EXPECT_EQ(element(f, "ПолеДатаОтложено").properties.at("Enabled"), "false");
    EXPECT_EQ(element(f, "ТаблицаИсточникиАктивный").dataPath, "Объект.Источники.Активный");
    EXPECT_EQ(element(f, "ОтправкаПоДорогомуКаналу").choiceList,
              (std::vector<std::pair<std::string, std::string>>{
                  {"0", "Обычный"}, {"1", "Дорогой"}, {"2", "Цифровой"}}));
    EXPECT_EQ(element(f, "ДекорацияВерсия").title, "v. 1.1.0");
}

// Every handler and command action the example's layouts name is a method
// of its form's module, so a form opened from it never misses one.
TEST(Example, EveryNamedHandlerIsAMethodOfTheModule) {
    for (const Form& f : example().forms) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> handlers;
        for (const auto& [event, handler] : f.events)
            handlers.push_back(handler);
        for (const auto& c : f.commands)
            handlers.push_back(c.action);
        std::function<void(const std::vector<FormElement>&)> walk =
            [&](const std::vector<FormElement>& elements) {
                for (const auto& e : elements) {
                    for (const auto& [event, handler] : e.events)
                        handlers.push_back(handler);
                    walk(e.children);
                }
            };
        walk(f.elements);
        EXPECT_FALSE(handlers.empty());
        for (const auto& h : handlers) {
            const std::regex method("(Процедура|Функция) " + h + "\\(");
            EXPECT_TRUE(std::regex_search(f.moduleText, method)) << h;
        }
    }
}
