// Source folders the reader refuses: each case spoils a copy of the example
// in one way and names the file, the line and the words of the refusal.
#include "example_copy.h"
#include "platform/processing/reader.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace bsl::processing;
using namespace processing_test;

namespace {

struct Case {
    std::string name;
    Mutation mutate;
    std::string file;   // relative to the folder, as refused
    std::string marker; // the refused line is the first that holds it; "" for no line
    std::string message;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string root = "Пример.xml";
const std::string ordinary = "Пример/Forms/Основная/Ext/OrdinaryForm.xml";
const std::string managed = "Пример/Forms/ФормаУправляемая/Ext/Form.xml";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // The root file and its objects.
        {"UnknownRootElement",
         both(replace(root, "<MetaDataObject ", "<MetaDataObjects "),
              replace(root, "</MetaDataObject>", "</MetaDataObjects>")),
         root, "<MetaDataObjects", "неизвестный корневой элемент: MetaDataObjects"},
        {"ExternalReportIsNotAProcessing",
         both(replace(root, "<ExternalDataProcessor uuid", "<ExternalReport uuid"),
              replace(root, "</ExternalDataProcessor>", "</ExternalReport>")),
         root, "<ExternalReport uuid", "ожидается один объект ExternalDataProcessor"},
        {"UnknownChildObject", replace(root, "<Template>МакетТекст</Template>", "<Macro>М</Macro>"),
         root, "<Macro>", "неизвестный объект в составе обработки: Macro"},
        {"AttributeNamesDifferOnlyInCase",
         replace(root, "<Name>Сумма</Name>", "<Name>ТЕКСТсообщения</Name>"), root,
         "<Name>ТЕКСТсообщения</Name>", "имя не уникально (реквизит): \"ТЕКСТсообщения\""},
        {"TabularSectionNamedAsAnAttribute",
         replace(root, "<Name>Источники</Name>", "<Name>клиент</Name>"), root,
         "<Name>клиент</Name>", "имя не уникально (табличная часть): \"клиент\""},
        {"ColumnTakesTheLineNumberName",
         replace(root, "<Name>Активный</Name>", "<Name>НомерСтроки</Name>"), root,
         "<Name>НомерСтроки</Name>", "имя не уникально (реквизит табличной части Источники)"},
        {"InvalidAttributeName", replace(root, "<Name>Сумма</Name>", "<Name>1Сумма</Name>"), root,
         "<Name>1Сумма</Name>", "недопустимое имя (реквизит): \"1Сумма\""},
        {"FormDeclaredTwice",
         replace(root, "<Form>ФормаВыбора</Form>", "<Form>ФормаВыбора</Form><Form>основная</Form>"),
         root, "<Form>основная</Form>", "имя не уникально (форма): \"основная\""},
        {"MainFormNotDeclared",
         replace(root, "Form.Основная</DefaultForm>", "Form.Главная</DefaultForm>"), root,
         "<DefaultForm>", "форма Главная не входит в состав обработки"},
        {"MainFormOfAnotherOwner",
         replace(root, "ExternalDataProcessor.Пример.Form.ФормаУправляемая",
                 "ExternalDataProcessor.Другая.Form.ФормаУправляемая"),
         root, "<AuxiliaryForm>", "ссылка на форму не вида ExternalDataProcessor.Пример.Form."},
        {"MalformedRootFile", replace(root, "</ChildObjects>", "</ChildObject>"), root,
         "</ChildObject>", "ошибка разбора XML"},

        // Types of attributes.
        {"UnknownSchemaType",
         replace(root, "<v8:Type>xs:boolean</v8:Type>", "<v8:Type>xs:bool</v8:Type>"), root,
         "xs:bool<", "тип не распознан: \"xs:bool\""},
        {"UndeclaredTypePrefix",
         replace(root, "<v8:Type>cfg:CatalogRef.Клиенты</v8:Type>",
                 "<v8:Type>md:CatalogRef.Клиенты</v8:Type>"),
         root, "md:CatalogRef", "префикс пространства имен не объявлен: md:CatalogRef.Клиенты"},
        {"ReferenceWithoutObjectName",
         replace(root, "<v8:Type>cfg:CatalogRef.Клиенты</v8:Type>",
                 "<v8:Type>cfg:CatalogReff.Клиенты</v8:Type>"),
         root, "cfg:CatalogReff", "тип не распознан"},
        {"FractionLongerThanNumber",
         replace(root, "<v8:FractionDigits>2</v8:FractionDigits>",
                 "<v8:FractionDigits>16</v8:FractionDigits>"),
         root, "<v8:NumberQualifiers>\n\t\t\t\t\t\t\t<v8:Digits>15",
         "точность числа больше его длины"},
        {"StringLengthNotANumber",
         replace(root, "<v8:Length>100</v8:Length>", "<v8:Length>сто</v8:Length>"), root,
         "<v8:Length>сто", "значение Length не целое число: \"сто\""},
        {"UnknownDateFractions",
         replace(root, "<v8:DateFractions>Date</v8:DateFractions>",
                 "<v8:DateFractions>Day</v8:DateFractions>"),
         root, "Day</v8:DateFractions>", "состав даты не Date, Time или DateTime"},
        {"UnknownQualifier",
         replace(root, "<v8:AllowedSign>Any</v8:AllowedSign>", "<v8:Sign>Any</v8:Sign>"), root,
         "<v8:Sign>", "неизвестный квалификатор числа: Sign"},

        {"ChildObjectsOutOfOrder",
         replace(root, "<Form>Основная</Form>", "<Form>Основная</Form><Attribute/>"), root,
         "<Attribute/>", "Attribute после Form: порядок состава обработки нарушен"},

        // Files the root names.
        {"FormMetadataMissing", removeFile("Пример/Forms/ФормаВыбора.xml"), root,
         "<Form>ФормаВыбора</Form>", "форма ФормаВыбора: нет файла"},
        {"ManagedLayoutMissing", removeFile(managed), "Пример/Forms/ФормаУправляемая.xml",
         "<Properties>", "управляемая форма ФормаУправляемая: нет файла"},
        {"OrdinaryLayoutMissing", removeFile(ordinary), "Пример/Forms/Основная.xml", "<Properties>",
         "обычная форма Основная: нет файла"},
        {"OrdinaryLayoutOnlyAsBinary",
         both(removeFile(ordinary), writeFile("Пример/Forms/Основная/Ext/Form.bin", "\x01\x02")),
         "Пример/Forms/Основная.xml", "<Properties>", "выгружена двоичным файлом Form.bin"},
        {"TemplateMetadataMissing", removeFile("Пример/Templates/МакетТекст.xml"), root,
         "<Template>МакетТекст</Template>", "макет МакетТекст: нет файла"},
        {"TemplateDataMissing", removeFile("Пример/Templates/МакетТекст/Ext/Template.txt"),
         "Пример/Templates/МакетТекст.xml", "<Properties>", "макет МакетТекст: нет файла"},

        // Form metadata.
        {"FormOfAnotherVersion",
         replace("Пример/Forms/Основная.xml", "version=\"2.8\"", "version=\"2.9\""),
         "Пример/Forms/Основная.xml", "<MetaDataObject",
         "версия формата 2.9 не совпадает с версией обработки 2.8"},
        {"FormNameDiffersFromDeclared",
         replace("Пример/Forms/ФормаВыбора.xml", "<Name>ФормаВыбора</Name>", "<Name>Выбор</Name>"),
         "Пример/Forms/ФормаВыбора.xml", "<Properties>",
         "имя формы Выбор не совпадает с объявленным ФормаВыбора"},
        {"UnknownFormType",
         replace("Пример/Forms/ФормаВыбора.xml", "<FormType>Ordinary</FormType>",
                 "<FormType>Usual</FormType>"),
         "Пример/Forms/ФормаВыбора.xml", "<FormType>",
         "тип формы не Managed и не Ordinary: \"Usual\""},

        // Modules.
        {"ModuleNotUtf8",
         replace("Пример/Forms/Основная/Ext/Form/Module.bsl", "Перем ОткрытийФормы;",
                 "Перем \xC0\xE1;"),
         "Пример/Forms/Основная/Ext/Form/Module.bsl", "Перем \xC0",
         "текст модуля не в кодировке UTF-8"},
        {"ModuleInUtf16",
         writeFile("Пример/Ext/ObjectModule.bsl", std::string("\xFF\xFE/\0/\0", 6)),
         "Пример/Ext/ObjectModule.bsl", "\xFF", "текст модуля не в кодировке UTF-8"},

        // The managed layout.
        {"ManagedLayoutOfAnotherVersion", replace(managed, "version=\"2.8\"", "version=\"2.10\""),
         managed, "<Form ", "версия формата 2.10 не совпадает с версией обработки 2.8"},
        {"UnknownManagedEvent",
         replace(managed, "<Event name=\"OnChange\">ПолеКлиент",
                 "<Event name=\"OnChanged\">ПолеКлиент"),
         managed, "OnChanged", "неизвестное событие: OnChanged"},
        {"ManagedEventTwice",
         replace(managed, "<Event name=\"StartChoice\">ПолеКлиентНачалоВыбора",
                 "<Event name=\"OnChange\">ПолеКлиентНачалоВыбора"),
         managed, "<Event name=\"OnChange\">ПолеКлиентНачалоВыбора",
         "обработчик события OnChange назначен дважды"},
        {"UnknownManagedElementKind",
         both(replace(managed, "<LabelField name=\"ПолеСимволы\"",
                      "<LabelFeld name=\"ПолеСимволы\""),
              replace(managed, "</LabelField>", "</LabelFeld>")),
         managed, "<LabelFeld", "неизвестный вид элемента формы: LabelFeld"},
        {"ManagedElementIdTwice",
         replace(managed, "name=\"ПолеСимволы\" id=\"", "name=\"ПолеСимволы\" id=\"9\" x=\""),
         managed, "name=\"ПолеСимволы\"", "идентификатор элемента не уникален: 9"},
        {"ManagedElementNameTwice", replace(managed, "name=\"ПолеСимволы\"", "name=\"ПолеКлиент\""),
         managed, "<LabelField name=\"ПолеКлиент\"",
         "имя не уникально (элемент формы): \"ПолеКлиент\""},
        {"ButtonOfAMissingCommand",
         replace(managed, "<CommandName>Form.Command.ПлатежиВсе</CommandName>",
                 "<CommandName>Form.Command.ПлатежиЗаГод</CommandName>"),
         managed, "ПлатежиЗаГод",
         "кнопка КнопкаПлатежиВсе ссылается на команду ПлатежиЗаГод, которой нет в форме"},
        {"SecondMainAttribute",
         replace(managed, "<SavedData>true</SavedData>", "<MainAttribute>true</MainAttribute>"),
         managed, "<Attribute name=\"л_Пол\"", "второй основной реквизит формы: л_Пол"},
        {"ColumnsOfAPlainAttribute",
         replace(managed, "<v8:Type>v8:ValueTable</v8:Type>",
                 "<v8:Type>v8:ValueListType</v8:Type>"),
         managed, "<Attribute name=\"л_Получатели\"", "колонки у реквизита л_Получатели"},
        {"ManagedAttributeTypeUnknown",
         replace(managed, "<v8:Type>xs:boolean</v8:Type>", "<v8:Type>xs:logical</v8:Type>"),
         managed, "xs:logical", "тип не распознан: \"xs:logical\""},
        {"TruncatedManagedLayout", writeFile(managed, "<?xml version=\"1.0\"?>\n<Form>\n<Title>"),
         managed, "<Title>", "ошибка разбора XML"},

        {"ManagedPathToAMissingObjectAttribute",
         replace(managed, "<DataPath>Объект.Клиент</DataPath>",
                 "<DataPath>Объект.Покупатель</DataPath>"),
         managed, "Объект.Покупатель", "неверный путь к данным: \"Объект.Покупатель\""},
        {"ManagedPathToAMissingSectionColumn",
         replace(managed, "<DataPath>Объект.Источники.Активный</DataPath>",
                 "<DataPath>Объект.Источники.Включен</DataPath>"),
         managed, "Объект.Источники.Включен", "неверный путь к данным"},
        {"ManagedPathToAMissingFormAttribute",
         replace(managed, "<DataPath>л_Отложенная</DataPath>", "<DataPath>л_Отложено</DataPath>"),
         managed, "л_Отложено<", "неверный путь к данным: \"л_Отложено\""},
        {"ManagedPathToAMissingColumn",
         replace(managed, "<DataPath>л_Получатели.Получатель</DataPath>",
                 "<DataPath>л_Получатели.Адресат</DataPath>"),
         managed, "л_Получатели.Адресат", "неверный путь к данным"},

        // Our ordinary layout.
        {"OrdinaryLayoutInAnotherNamespace",
         replace(ordinary, "urn:nomvex:ordinary-form", "http://v8.1c.ru/8.3/xcf/logform"), ordinary,
         "<Форма", "неизвестный корневой элемент описания обычной формы: Форма"},
        {"UnknownOrdinaryElementKind",
         replace(ordinary, "<ПолеВвода Имя=\"Сумма\"", "<ПолеЧисла Имя=\"Сумма\""), ordinary,
         "<ПолеЧисла", "неизвестный вид элемента обычной формы: ПолеЧисла"},
        {"ElementKindOutOfPlace",
         replace(ordinary, "<Разделитель Имя=\"Разделитель1\"/>",
                 "<Флажок Имя=\"Ф\" Данные=\"Отложенная\"/>"),
         ordinary, "<Флажок Имя=\"Ф\"", "элемент вида Флажок не может стоять здесь"},
        {"EventTheKindDoesNotRaise",
         replace(ordinary, "<Событие Имя=\"НачалоВыбора\">", "<Событие Имя=\"Нажатие\">"), ordinary,
         "<Событие Имя=\"Нажатие\">КлиентНачалоВыбора",
         "у элемента вида ПолеВвода нет события Нажатие"},
        {"UnknownFormEvent",
         replace(ordinary, "<Событие Имя=\"ПриЗакрытии\">", "<Событие Имя=\"ПослеЗакрытия\">"),
         ordinary, "ПослеЗакрытия", "у элемента вида Форма нет события ПослеЗакрытия"},
        {"HandlerNameInvalid",
         replace(ordinary, ">ТекстСообщенияПриИзменении<", ">Текст Сообщения<"), ordinary,
         ">Текст Сообщения<", "недопустимое имя (обработчик события ПриИзменении)"},
        {"OrdinaryElementNameTwice",
         replace(ordinary, "Имя=\"Сумма\" Данные=\"Сумма\"", "Имя=\"клиент\" Данные=\"Сумма\""),
         ordinary, "Имя=\"клиент\"", "имя не уникально (элемент формы): \"клиент\""},
        {"ElementWithoutName", replace(ordinary, "<Надпись Имя=\"СтатусСтрока\"", "<Надпись"),
         ordinary, "<Надпись Заголовок=\"\"", "недопустимое имя (элемент формы): \"\""},
        {"BooleanPropertyNotBoolean",
         replace(ordinary, "Доступность=\"Ложь\"", "Доступность=\"Нет\""), ordinary,
         "Доступность=\"Нет\"", "значение свойства Доступность не Истина и не Ложь: \"Нет\""},
        {"ButtonWithoutAction",
         replace(ordinary, "Видимость=\"Ложь\" Действие=\"ДобавитьФамилиюНажатие\"",
                 "Видимость=\"Ложь\""),
         ordinary, "Имя=\"СкрытаяКнопка\"",
         "у кнопки СкрытаяКнопка нет ни действия, ни обработчика нажатия"},
        {"ChoiceListOfAFlag",
         replace(ordinary, "<Событие Имя=\"ПриИзменении\">ОтложеннаяПриИзменении</Событие>",
                 "<СписокВыбора/>"),
         ordinary, "<СписокВыбора/>", "у элемента вида Флажок нет списка выбора"},
        {"AttributeTypeUnreadable",
         replace(ordinary, "Тип=\"Строка(20)\" Заголовок=\"Подпись\"",
                 "Тип=\"Строка(двадцать)\" Заголовок=\"Подпись\""),
         ordinary, "Строка(двадцать)",
         "тип \"Строка(двадцать)\" не распознан: \"двадцать\" не число"},
        {"AttributeWithoutType", replace(ordinary, "Тип=\"СписокЗначений\" ", ""), ordinary,
         "Имя=\"СписокКлиентов\"", "у элемента Реквизит нет атрибута Тип"},
        {"ColumnsOfAValueList",
         replace(
             ordinary,
             "<Реквизит Имя=\"СписокКлиентов\" Тип=\"СписокЗначений\" Заголовок=\"Получатели\"/>",
             "<Реквизит Имя=\"СписокКлиентов\" Тип=\"СписокЗначений\">\n<Колонка Имя=\"К\" "
             "Тип=\"Булево\"/></Реквизит>"),
         ordinary, "<Колонка Имя=\"К\"", "колонки у реквизита СписокКлиентов"},
        {"FormAttributeNameTwice",
         replace(ordinary, "<Реквизит Имя=\"ВыборПодпись\"", "<Реквизит Имя=\"СписокКлиентов\""),
         ordinary, "<Реквизит Имя=\"СписокКлиентов\" Тип=\"Строка(20)\"",
         "имя не уникально (реквизит формы): \"СписокКлиентов\""},
        {"ForeignElementInOurLayout",
         replace(ordinary, "<Элементы>", "<Элементы><x:Поле xmlns:x=\"urn:x\"/>"), ordinary,
         "<x:Поле", "элемент Поле не из пространства имен urn:nomvex:ordinary-form"},
        {"OrdinaryDataOfNothing",
         replace(ordinary, "Имя=\"Сумма\" Данные=\"Сумма\"", "Имя=\"Сумма\" Данные=\"Итог\""),
         ordinary, "Данные=\"Итог\"", "неверный путь к данным: \"Итог\""},
        {"OrdinaryColumnNotInTheSection",
         replace(ordinary, "<Колонка Имя=\"Активный\" Данные=\"Активный\"",
                 "<Колонка Имя=\"Активный\" Данные=\"Включен\""),
         ordinary, "Данные=\"Включен\"", "неверный путь к данным: \"Включен\""},
        {"OrdinaryColumnNotInTheFormTable",
         replace(ordinary, "<Колонка Имя=\"Сумма\" Данные=\"Сумма\"",
                 "<Колонка Имя=\"Сумма\" Данные=\"Итог\""),
         ordinary, "Данные=\"Итог\"", "неверный путь к данным: \"Итог\""},
    };
    return all;
}

int lineOf(const std::string& text, const std::string& marker) {
    const auto pos = text.find(marker);
    if (pos == std::string::npos) throw std::runtime_error("marker not found: " + marker);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
}

class Malformed : public testing::TestWithParam<Case> {};

TEST_P(Malformed, RefusedWithFileLineAndReason) {
    const Case& c = GetParam();
    ExampleCopy copy;
    c.mutate(copy.dir());
    const int expectedLine =
        c.marker.empty() ? 0 : lineOf(readAll(at(copy.dir(), c.file)), c.marker);
    try {
        readProcessing(copy.dir());
        FAIL() << "read without a refusal";
    } catch (const ProcessingError& e) {
        EXPECT_EQ(e.file(), at(copy.dir(), c.file)) << e.what();
        EXPECT_EQ(e.line(), expectedLine) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Folders, Malformed, testing::ValuesIn(cases()), caseName);

TEST(MalformedFolder, RootFileMustBeOneAndOnly) {
    ExampleCopy copy;
    writeAll(copy.dir() / "Второй.xml", "<x/>");
    try {
        readProcessing(copy.dir());
        FAIL() << "read a folder with two root files";
    } catch (const ProcessingError& e) {
        EXPECT_EQ(e.file(), copy.dir());
        EXPECT_EQ(e.line(), 0);
        EXPECT_NE(std::string(e.what()).find("больше одного файла .xml"), std::string::npos);
    }
    fs::remove(copy.dir() / "Второй.xml");
    fs::remove(copy.dir() / fs::u8path(root));
    EXPECT_THROW(readProcessing(copy.dir()), ProcessingError);
    EXPECT_THROW(readProcessing(copy.dir() / "нет.xml"), ProcessingError);
}

// The root file named directly reads the same as its folder.
TEST(MalformedFolder, RootFileNamedDirectly) {
    const Processing p = readProcessing(fs::path(EXAMPLE_PROCESSING) / fs::u8path(root));
    EXPECT_EQ(p.name, "Пример");
    EXPECT_EQ(p.forms.size(), 4u);
}

} // namespace
