// Questions, warnings, messages, input boxes, lists and period dialogs: what
// the person sees, the answers each takes and the answers each refuses.
#include <gtest/gtest.h>

#include "bsl/stdlib/args.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/register_ui.h"
#include "session_fixture.h"

namespace bsl::test {
namespace {

class Questions : public testing::TestWithParam<SessionCase> {};
TEST_P(Questions, Run) {
    expectCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Questions, testing::Values(
    SessionCase{"YesNoAnsweredYes",
        "Ответ = Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);\n"
        "Сообщить(Ответ = КодВозвратаДиалога.Да);",
        R"(["Да"])",
        R"([{"event":"question","text":"Отправить?","buttons":["Да","Нет"],"answer":"Да"},
            {"event":"message","text":"Да"}])"},
    SessionCase{"YesNoCancelWithTitleCancelled",
        "Сообщить(Вопрос(\"Сохранить?\", РежимДиалогаВопрос.ДаНетОтмена, , , \"Настройки\"));",
        R"([{"cancel":true}])",
        R"([{"event":"question","text":"Сохранить?","buttons":["Да","Нет","Отмена"],
             "title":"Настройки","answer":"Отмена"},
            {"event":"message","text":"Отмена"}])"},
    SessionCase{"OkOnly",
        "Сообщить(Вопрос(\"Готово\", РежимДиалогаВопрос.ОК) = КодВозвратаДиалога.ОК);",
        R"(["ОК"])",
        R"([{"event":"question","text":"Готово","buttons":["ОК"],"answer":"ОК"},
            {"event":"message","text":"Да"}])"},
    SessionCase{"AbortRetryIgnore",
        "Сообщить(Вопрос(\"Сбой\", РежимДиалогаВопрос.ПрерватьПовторитьПропустить));",
        R"(["Пропустить"])",
        R"([{"event":"question","text":"Сбой","buttons":["Прервать","Повторить","Пропустить"],
             "answer":"Пропустить"},
            {"event":"message","text":"Пропустить"}])"},
    SessionCase{"RetryCancelInEnglish",
        "Message(DoQueryBox(\"Again?\", QuestionDialogMode.RetryCancel) = DialogReturnCode.Retry);",
        R"(["Повторить"])",
        R"([{"event":"question","text":"Again?","buttons":["Повторить","Отмена"],
             "answer":"Повторить"},
            {"event":"message","text":"Да"}])"},
    // A value list gives the captions (presentations) and what each returns.
    SessionCase{"ValueListButtons",
        "Кнопки = Новый СписокЗначений;\n"
        "Кнопки.Добавить(\"send\", \"Отправить\");\n"
        "Кнопки.Добавить(7, \"Позже\");\n"
        "Сообщить(Вопрос(\"Что делать?\", Кнопки, , 7));",
        R"(["Позже"])",
        R"([{"event":"question","text":"Что делать?","buttons":["Отправить","Позже"],
             "answer":"Позже"},
            {"event":"message","text":"7"}])"},
    SessionCase{"TimeoutRanOut",
        "Сообщить(Вопрос(\"Ждать?\", РежимДиалогаВопрос.ДаНет, 5) = КодВозвратаДиалога.Таймаут);",
        R"([{"timeout":true}])",
        R"([{"event":"question","text":"Ждать?","buttons":["Да","Нет"],"answer":null},
            {"event":"message","text":"Да"}])"},
    SessionCase{"ButtonTheQuestionLacks",
        "Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);",
        R"(["ОК"])", R"([])", nullptr, "has no button \"ОК\""},
    // Without an Отмена button the window cannot be cancelled.
    SessionCase{"CancelWithoutCancelButton",
        "Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);",
        R"([{"cancel":true}])", R"([])", nullptr, "has no button \"Отмена\""},
    SessionCase{"TimeoutWithoutTimeout",
        "Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);",
        R"([{"timeout":true}])", R"([])", nullptr, "has no timeout"},
    SessionCase{"NumberForAButton",
        "Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);",
        R"([1])", R"([])", nullptr, "takes a button's caption"},
    SessionCase{"ButtonsOfWrongType",
        "Вопрос(\"Отправить?\", 5);", R"([])", R"([])",
        "Несоответствие типов (параметр номер '2')"},
    SessionCase{"EmptyButtonList",
        "Вопрос(\"Отправить?\", Новый СписокЗначений);", R"([])", R"([])",
        "Недопустимое значение параметра номер '2'"}));

// The run ends where the person's script ends: Попытка does not catch it and
// nothing after the dialog runs.
INSTANTIATE_TEST_SUITE_P(NoAnswerLeft, Questions, testing::Values(
    SessionCase{"QuestionInsideTry",
        "Попытка\n"
        "    Вопрос(\"Отправить?\", РежимДиалогаВопрос.ДаНет);\n"
        "Исключение\n"
        "    Сообщить(\"поймано\");\n"
        "КонецПопытки;\n"
        "Сообщить(\"дальше\");",
        R"([])", R"([])", nullptr, "no answer left for the dialog question \"Отправить?\""},
    SessionCase{"SecondQuestion",
        "Вопрос(\"Первый\", РежимДиалогаВопрос.ДаНет);\n"
        "Вопрос(\"Второй\", РежимДиалогаВопрос.ДаНет);",
        R"(["Нет"])",
        R"([{"event":"question","text":"Первый","buttons":["Да","Нет"],"answer":"Нет"}])",
        nullptr, "no answer left for the dialog question \"Второй\""},
    SessionCase{"InputNamesItsTitle",
        "Стр = \"\"; ВвестиСтроку(Стр, \"Логин\");",
        R"([])", R"([])", nullptr, "no answer left for the dialog input \"Логин\""}));

class Messages : public testing::TestWithParam<SessionCase> {};
TEST_P(Messages, Run) {
    expectCase(GetParam());
}

// Warnings and the status text take no answer.
INSTANTIATE_TEST_SUITE_P(Table, Messages, testing::Values(
    SessionCase{"MessageWarningState",
        "Сообщить(\"Произошла ошибка\");\n"
        "Предупреждение(\"Выберите поле справочника с ФИО\");\n"
        "Предупреждение(\"Нет связи\", 10, \"Отправка\");\n"
        "Состояние(\"Отправляем СМС\");\n"
        "Состояние();",
        R"([])",
        R"([{"event":"message","text":"Произошла ошибка"},
            {"event":"warning","text":"Выберите поле справочника с ФИО"},
            {"event":"warning","text":"Нет связи","title":"Отправка"},
            {"event":"state","text":"Отправляем СМС"},
            {"event":"state","text":""}])"},
    SessionCase{"UserMessage",
        "С = Новый СообщениеПользователю;\n"
        "С.Текст = \"СМС успешно отправлены\";\n"
        "С.Поле = \"ТекстСМС\";\n"
        "С.Сообщить();",
        R"([])", R"([{"event":"message","text":"СМС успешно отправлены"}])"}));
// clang-format on

TEST(Messages, UserMessageCameWith82) {
    auto out = runSession("С = Новый СообщениеПользователю;", "[]", {Generation::V81});
    EXPECT_EQ(out.error, "Тип не определен (СообщениеПользователю)");
}

class Inputs : public testing::TestWithParam<SessionCase> {};
TEST_P(Inputs, Run) {
    expectCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Strings, Inputs, testing::Values(
    SessionCase{"EnteredIntoTheVariable",
        "Стр = \"старое\";\n"
        "Сообщить(ВвестиСтроку(Стр, \"Логин\", 10));\n"
        "Сообщить(Стр);",
        R"(["user"])",
        R"([{"event":"input","dialog":"ВвестиСтроку","title":"Логин","answer":"user"},
            {"event":"message","text":"Да"},{"event":"message","text":"user"}])"},
    SessionCase{"CancelKeepsTheVariable",
        "Стр = \"старое\";\n"
        "Сообщить(ВвестиСтроку(Стр, \"Логин\"));\n"
        "Сообщить(Стр);",
        R"([{"cancel":true}])",
        R"([{"event":"input","dialog":"ВвестиСтроку","title":"Логин","answer":null},
            {"event":"message","text":"Нет"},{"event":"message","text":"старое"}])"},
    SessionCase{"MultilineTakesLines",
        "Стр = \"\"; ВвестиСтроку(Стр, \"Текст\", 0, Истина); Сообщить(СтрЧислоСтрок(Стр));",
        R"(["а\nб"])",
        R"([{"event":"input","dialog":"ВвестиСтроку","title":"Текст","answer":"а\nб"},
            {"event":"message","text":"2"}])"},
    SessionCase{"LongerThanTheField",
        "Стр = \"\"; ВвестиСтроку(Стр, \"Логин\", 3);",
        R"(["abcd"])", R"([])", nullptr, "at most 3 characters"},
    SessionCase{"TwoLinesIntoOne",
        "Стр = \"\"; ВвестиСтроку(Стр, \"Логин\");",
        R"(["a\nb"])", R"([])", nullptr, "takes one line"},
    SessionCase{"NumberForAString",
        "Стр = \"\"; ВвестиСтроку(Стр, \"Логин\");",
        R"([5])", R"([])", nullptr, "takes a text"}));

INSTANTIATE_TEST_SUITE_P(Numbers, Inputs, testing::Values(
    SessionCase{"Whole",
        "Ч = 0; ВвестиЧисло(Ч, \"Порт\", 6, 0); Сообщить(Формат(Ч, \"ЧГ=0\"));",
        R"([8080])",
        R"([{"event":"input","dialog":"ВвестиЧисло","title":"Порт","answer":8080},
            {"event":"message","text":"8080"}])"},
    SessionCase{"Fraction",
        "Ч = 0; ВвестиЧисло(Ч, \"Сумма\", 10, 2); Сообщить(Ч * 4);",
        R"([12.25])",
        R"([{"event":"input","dialog":"ВвестиЧисло","title":"Сумма","answer":12.25},
            {"event":"message","text":"49"}])"},
    SessionCase{"CancelKeepsTheNumber",
        "Ч = 5; Сообщить(ВвестиЧисло(Ч, \"Порт\")); Сообщить(Ч);",
        R"([{"cancel":true}])",
        R"([{"event":"input","dialog":"ВвестиЧисло","title":"Порт","answer":null},
            {"event":"message","text":"Нет"},{"event":"message","text":"5"}])"},
    SessionCase{"FractionIntoWholeField",
        "Ч = 0; ВвестиЧисло(Ч, \"Порт\", 6, 0);",
        R"([12.5])", R"([])", nullptr, "0 fractional digits"},
    SessionCase{"TooManyDigits",
        "Ч = 0; ВвестиЧисло(Ч, \"Порт\", 6, 0);",
        R"([1234567])", R"([])", nullptr, "6 digits before the point"},
    SessionCase{"DigitsBeforeThePointLeaveRoomForFraction",
        "Ч = 0; ВвестиЧисло(Ч, \"Сумма\", 4, 2);",
        R"([123.5])", R"([])", nullptr, "2 digits before the point"},
    SessionCase{"TextForANumber",
        "Ч = 0; ВвестиЧисло(Ч, \"Порт\");",
        R"(["12"])", R"([])", nullptr, "takes a number"}));

INSTANTIATE_TEST_SUITE_P(Dates, Inputs, testing::Values(
    SessionCase{"DateOnly",
        "Д = '00010101'; ВвестиДату(Д, \"Дата отправки\", ЧастиДаты.Дата); Сообщить(Д);",
        R"(["2024-03-01T00:00:00"])",
        R"([{"event":"input","dialog":"ВвестиДату","title":"Дата отправки",
             "answer":"2024-03-01T00:00:00"},
            {"event":"message","text":"01.03.2024 0:00:00"}])"},
    SessionCase{"TimeDropsTheDay",
        "Д = '00010101'; ВвестиДату(Д, \"Время\", ЧастиДаты.Время); Сообщить(Д);",
        R"(["2024-03-01T10:15:00"])",
        R"([{"event":"input","dialog":"ВвестиДату","title":"Время",
             "answer":"0001-01-01T10:15:00"},
            {"event":"message","text":"01.01.0001 10:15:00"}])"},
    SessionCase{"DateAndTime",
        "Д = '00010101'; ВвестиДату(Д, \"Момент\", ЧастиДаты.ДатаВремя); Сообщить(Д);",
        R"(["2024-03-01T10:15:00"])",
        R"([{"event":"input","dialog":"ВвестиДату","title":"Момент",
             "answer":"2024-03-01T10:15:00"},
            {"event":"message","text":"01.03.2024 10:15:00"}])"},
    SessionCase{"TimeIntoADateField",
        "Д = '00010101'; ВвестиДату(Д, \"Дата\", ЧастиДаты.Дата);",
        R"(["2024-03-01T10:15:00"])", R"([])", nullptr, "a date without time"},
    SessionCase{"NumberForADate",
        "Д = '00010101'; ВвестиДату(Д, \"Дата\");",
        R"([20240301])", R"([])", nullptr, "YYYY-MM-DDTHH:MM:SS"},
    SessionCase{"ImpossibleDate",
        "Д = '00010101'; ВвестиДату(Д, \"Дата\");",
        R"(["2024-02-30T00:00:00"])", R"([])", nullptr, "YYYY-MM-DDTHH:MM:SS"},
    SessionCase{"LocalDateForm",
        "Д = '00010101'; ВвестиДату(Д, \"Дата\");",
        R"(["01.03.2024"])", R"([])", nullptr, "YYYY-MM-DDTHH:MM:SS"}));

const char* kCatalogs =
    "Список = Новый СписокЗначений;\n"
    "Список.Добавить(\"Клиенты\");\n"
    "Список.Добавить(\"Сотрудники\", \"Наши сотрудники\");\n";

class Lists : public testing::TestWithParam<SessionCase> {};
TEST_P(Lists, Run) {
    SessionCase c = GetParam();
    std::string source = std::string(kCatalogs) + c.source;
    c.source = source.c_str();
    expectCase(c);
}

INSTANTIATE_TEST_SUITE_P(ChooseItem, Lists, testing::Values(
    SessionCase{"ByPresentation",
        "Э = Список.ВыбратьЭлемент(\"Выберите справочник\"); Сообщить(Э.Значение);",
        R"(["Наши сотрудники"])",
        R"([{"event":"choice","dialog":"ВыбратьЭлемент","title":"Выберите справочник",
             "items":["Клиенты","Наши сотрудники"],"answer":"Наши сотрудники"},
            {"event":"message","text":"Сотрудники"}])"},
    SessionCase{"ByIndexFromZero",
        "Э = Список.ВыбратьЭлемент(\"Выберите справочник\"); Сообщить(Э.Значение);",
        R"([{"index":0}])",
        R"([{"event":"choice","dialog":"ВыбратьЭлемент","title":"Выберите справочник",
             "items":["Клиенты","Наши сотрудники"],"answer":"Клиенты"},
            {"event":"message","text":"Клиенты"}])"},
    SessionCase{"Cancelled",
        "Сообщить(Список.ВыбратьЭлемент() = Неопределено);",
        R"([{"cancel":true}])",
        R"([{"event":"choice","dialog":"ВыбратьЭлемент","title":"",
             "items":["Клиенты","Наши сотрудники"],"answer":null},
            {"event":"message","text":"Да"}])"},
    // What the person sees is the presentation, not the value behind it.
    SessionCase{"ValueBehindAPresentation",
        "Список.ВыбратьЭлемент();",
        R"(["Сотрудники"])", R"([])", nullptr, "the list has no such item"},
    SessionCase{"IndexPastTheEnd",
        "Список.ВыбратьЭлемент();",
        R"([{"index":2}])", R"([])", nullptr, "the list has 2 items"},
    SessionCase{"InitialItemOfAnotherList",
        "Чужой = Новый СписокЗначений;\n"
        "Список.ВыбратьЭлемент(\"\", Чужой.Добавить(1));",
        R"([])", R"([])", "Элемент не принадлежит списку значений"},
    SessionCase{"ShownChoiceCameWith83",
        "Список.ПоказатьВыборЭлемента(Неопределено, \"Выбор\");",
        R"(["Клиенты"])",
        R"([{"event":"choice","dialog":"ПоказатьВыборЭлемента","title":"Выбор",
             "items":["Клиенты","Наши сотрудники"],"answer":"Клиенты"}])"}));
// clang-format on

TEST(Lists, ShownChoiceIsNotA82Method) {
    std::string source = std::string(kCatalogs) + "Список.ПоказатьВыборЭлемента(Неопределено);";
    auto out = runSession(source, "[]", {Generation::V82});
    EXPECT_EQ(out.error, "Метод объекта не обнаружен (ПоказатьВыборЭлемента)");
}

// A session without dialogs (the console runner) refuses them as a
// non-interactive platform session does.
TEST(Lists, ConsoleSessionRefusesTheChoice) {
    Interpreter in;
    registerStandardLibrary(in);
    auto m = in.instantiate(
        in.compile(fromUtf8(std::string(kCatalogs) + "Список.ВыбратьЭлемент();"), U"Тест"));
    try {
        in.run(*m);
        FAIL() << "the choice ran without a person";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()), "Интерактивная работа с пользователем невозможна");
    }
}

const char* kPayments =
    "Т = Новый ТаблицаЗначений;\n"
    "Т.Колонки.Добавить(\"ДатаВремя\");\n"
    "Т.Колонки.Добавить(\"Сумма\");\n"
    "С = Т.Добавить(); С.ДатаВремя = \"2024-03-01 10:00:00\"; С.Сумма = \"500.00\";\n"
    "С = Т.Добавить(); С.ДатаВремя = \"2024-03-05 12:30:00\"; С.Сумма = \"250.00\";\n";

class Rows : public testing::TestWithParam<SessionCase> {};
TEST_P(Rows, Run) {
    SessionCase c = GetParam();
    std::string source = std::string(kPayments) + c.source;
    c.source = source.c_str();
    expectCase(c);
}

// ТаблицаЗначений.ВыбратьСтроку: the person sees each row as its cells in
// column order and picks one; the method gives that row of the table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(ChooseRow, Rows, testing::Values(
    SessionCase{"PickedRowIsTheTablesOwn",
        "Выбрана = Т.ВыбратьСтроку(\"Платежи\");\n"
        "Сообщить(Выбрана.Сумма); Сообщить(Т.Индекс(Выбрана));",
        R"(["2024-03-05 12:30:00 | 250.00"])",
        R"([{"event":"choice","dialog":"ВыбратьСтроку","title":"Платежи",
             "items":["2024-03-01 10:00:00 | 500.00","2024-03-05 12:30:00 | 250.00"],
             "answer":"2024-03-05 12:30:00 | 250.00"},
            {"event":"message","text":"250.00"},
            {"event":"message","text":"1"}])"},
    SessionCase{"CancelledGivesUndefined",
        "Сообщить(Т.ВыбратьСтроку(\"Платежи\", Т[1]) = Неопределено);",
        R"([{"cancel":true}])",
        R"([{"event":"choice","dialog":"ВыбратьСтроку","title":"Платежи",
             "items":["2024-03-01 10:00:00 | 500.00","2024-03-05 12:30:00 | 250.00"],
             "answer":null},
            {"event":"message","text":"Да"}])"},
    SessionCase{"EmptyTableStillAsks",
        "Т.Очистить(); Сообщить(Т.ВыбратьСтроку() = Неопределено);",
        R"([{"cancel":true}])",
        R"([{"event":"choice","dialog":"ВыбратьСтроку","title":"","items":[],"answer":null},
            {"event":"message","text":"Да"}])"},
    SessionCase{"InitialRowOfAnotherTable",
        "Чужая = Т.Скопировать(); Т.ВыбратьСтроку(\"\", Чужая[0]);",
        R"([])", R"([])", "Строка не принадлежит таблице значений"}));
// clang-format on

class Periods : public testing::TestWithParam<SessionCase> {};
TEST_P(Periods, Run) {
    expectCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Periods, testing::Values(
    SessionCase{"PeriodSettingsEdited",
        "НП = Новый НастройкаПериода;\n"
        "НП.УстановитьПериод(ТекущаяДата(), ТекущаяДата());\n"
        "Сообщить(НП.Редактировать());\n"
        "Сообщить(НП.ПолучитьДатуНачала());\n"
        "Сообщить(НП.ПолучитьДатуОкончания());",
        R"([{"begin":"2024-01-01T00:00:00","end":"2024-01-31T23:59:59"}])",
        R"([{"event":"period","dialog":"НастройкаПериода",
             "answer":{"begin":"2024-01-01T00:00:00","end":"2024-01-31T23:59:59"}},
            {"event":"message","text":"Да"},
            {"event":"message","text":"01.01.2024 0:00:00"},
            {"event":"message","text":"31.01.2024 23:59:59"}])"},
    SessionCase{"PeriodSettingsCancelled",
        "НП = Новый НастройкаПериода;\n"
        "НП.УстановитьПериод(ТекущаяДата(), ТекущаяДата());\n"
        "Сообщить(НП.Редактировать());\n"
        "Сообщить(НП.ПолучитьДатуНачала());",
        R"([{"cancel":true}])",
        R"([{"event":"period","dialog":"НастройкаПериода","answer":null},
            {"event":"message","text":"Нет"},
            {"event":"message","text":"31.01.2024 10:30:00"}])"},
    SessionCase{"EndBeforeBegin",
        "НП = Новый НастройкаПериода; НП.Редактировать();",
        R"([{"begin":"2024-02-01T00:00:00","end":"2024-01-31T23:59:59"}])",
        R"([])", nullptr, "ends before it begins"},
    SessionCase{"BeginMissing",
        "НП = Новый НастройкаПериода; НП.Редактировать();",
        R"([{"end":"2024-01-31T23:59:59"}])", R"([])", nullptr, "a period takes"},
    SessionCase{"StandardPeriodDialog",
        "Д = Новый ДиалогРедактированияСтандартногоПериода;\n"
        "Д.Период = Новый СтандартныйПериод('20240101', '20240131');\n"
        "Сообщить(Д.Редактировать());\n"
        "Сообщить(Д.Период.ДатаНачала);\n"
        "Сообщить(Д.Период.ДатаОкончания);",
        R"([{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}])",
        R"([{"event":"period","dialog":"ДиалогРедактированияСтандартногоПериода",
             "answer":{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}},
            {"event":"message","text":"Да"},
            {"event":"message","text":"01.02.2024 0:00:00"},
            {"event":"message","text":"29.02.2024 23:59:59"}])"},
    // The dialog edits its own copy: the period the script set stays as it was.
    SessionCase{"StandardPeriodDialogKeepsTheGivenPeriod",
        "П = Новый СтандартныйПериод('20240101', '20240131');\n"
        "Д = Новый ДиалогРедактированияСтандартногоПериода;\n"
        "Д.Период = П;\n"
        "Д.Редактировать();\n"
        "Сообщить(П.ДатаНачала);",
        R"([{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}])",
        R"([{"event":"period","dialog":"ДиалогРедактированияСтандартногоПериода",
             "answer":{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}},
            {"event":"message","text":"01.01.2024 0:00:00"}])"},
    SessionCase{"StandardPeriodOfWrongType",
        "Д = Новый ДиалогРедактированияСтандартногоПериода; Д.Период = 5;",
        R"([])", R"([])", "Несоответствие типов"}));
// clang-format on

TEST(Periods, StandardPeriodCameWith82) {
    auto out = runSession("П = Новый СтандартныйПериод;", "[]", {Generation::V81});
    EXPECT_EQ(out.error, "Тип не определен (СтандартныйПериод)");
}

// Server code has no dialogs: a server call that reaches one fails as for a
// name the server context lacks. Messages still reach the person.
class ServerSide : public testing::TestWithParam<SessionCase> {};
TEST_P(ServerSide, Run) {
    SessionOptions options;
    options.side = ui::Side::Server;
    expectCase(GetParam(), options);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, ServerSide, testing::Values(
    SessionCase{"Question", "Вопрос(\"?\", РежимДиалогаВопрос.ДаНет);", R"(["Да"])", R"([])",
        "Процедура или функция с указанным именем не определена (Вопрос)"},
    SessionCase{"Warning", "Предупреждение(\"!\");", R"([])", R"([])",
        "Процедура или функция с указанным именем не определена (Предупреждение)"},
    SessionCase{"State", "Состояние(\"!\");", R"([])", R"([])",
        "Процедура или функция с указанным именем не определена (Состояние)"},
    SessionCase{"Input", "С = \"\"; ВвестиСтроку(С);", R"([""])", R"([])",
        "Процедура или функция с указанным именем не определена (ВвестиСтроку)"},
    SessionCase{"ListChoice", "С = Новый СписокЗначений; С.ВыбратьЭлемент();", R"([])", R"([])",
        "Процедура или функция с указанным именем не определена (ВыбратьЭлемент)"},
    SessionCase{"PeriodDialog", "Н = Новый НастройкаПериода; Н.Редактировать();", R"([])", R"([])",
        "Процедура или функция с указанным именем не определена (НастройкаПериода)"},
    SessionCase{"MessageAllowed", "Сообщить(\"с сервера\");", R"([])",
        R"([{"event":"message","text":"с сервера"}])"}));
// clang-format on

// The guard gives the side back however the server call ends.
TEST(ServerSide, GuardRestoresTheSide) {
    ui::ExecutionSide side;
    try {
        ui::ExecutionSide::Guard g(side, ui::Side::Server);
        EXPECT_TRUE(side.onServer());
        throw std::runtime_error("the server call failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(side.current(), ui::Side::Client);
}

// Without a transcript the messages go where they went before and the
// dialogs still take their answers.
TEST(Session, WithoutTranscript) {
    std::vector<std::string> lines;
    Interpreter in;
    in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
    registerStandardLibrary(in);
    ui::registerUserInterface(
        in, nullptr, std::make_shared<ui::ScriptedUser>(nlohmann::json::parse("[\"Нет\"]")));
    auto m = in.instantiate(in.compile(
        U"Сообщить(Вопрос(\"?\", РежимДиалогаВопрос.ДаНет)); Сообщить(\"строка\");", U"Тест"));
    in.run(*m);
    EXPECT_EQ(lines, (std::vector<std::string>{"Нет", "строка"}));
    EXPECT_EQ(in.services().find<ui::Transcript>(), nullptr);
}

// The C++ side the form methods call: items with values, menus, dates.
TEST(DialogsApi, MenuAndDateForms) {
    auto transcript = std::make_shared<ui::Transcript>();
    Interpreter in;
    registerStandardLibrary(in);
    ui::registerUserInterface(
        in, transcript,
        std::make_shared<ui::ScriptedUser>(nlohmann::json::parse(R"(["Два", {"cancel":true}])")));
    ui::Dialogs d(in);
    std::vector<ui::ChoiceItem> items{{Value::number(1), U"Один"}, {Value::number(2), U"Два"}};
    EXPECT_EQ(d.chooseFromMenu(U"ПоказатьВыборИзМеню", U"", items, std::nullopt), 1u);
    EXPECT_EQ(d.chooseFromList(U"ВыбратьИзСписка", U"Выбор", items, 0), std::nullopt);
    EXPECT_EQ(transcript->eventsOf("choice")[0]["dialog"], "ПоказатьВыборИзМеню");
    EXPECT_EQ(transcript->eventsOf("choice")[1]["answer"], nullptr);

    EXPECT_EQ(ui::dateToJson(*DateTime::fromCivil({2024, 2, 29, 23, 5, 9})), "2024-02-29T23:05:09");
    EXPECT_EQ(ui::dateFromJson("2024-02-29T23:05:09"),
              DateTime::fromCivil({2024, 2, 29, 23, 5, 9}));
    for (const char* bad : {"2024-02-29 23:05:09", "2024-02-29T23:05:09Z", "2023-02-29T00:00:00",
                            "24-02-29T23:05:09"})
        EXPECT_EQ(ui::dateFromJson(bad), std::nullopt) << bad;
}

} // namespace
} // namespace bsl::test

namespace bsl::test {
namespace {

// A module compiled for the server does not see the client's dialogs: naming
// one there does not compile, as on the platform.
TEST(ServerSide, ServerModuleDoesNotCompileDialogs) {
    Interpreter in;
    in.services().provide(messagesTo([](const Str&) {}));
    registerStandardLibrary(in);
    ui::registerUserInterface(in);
    CompileOptions server;
    server.hiddenGlobals = std::make_shared<const std::unordered_set<Str>>(ui::clientOnlyGlobals());
    const std::pair<const char32_t*, const char*> rows[] = {
        {U"Вопрос(\"?\", РежимДиалогаВопрос.ДаНет);",
         "Процедура или функция с указанным именем не определена (Вопрос)"},
        {U"DoMessageBox(\"!\");",
         "Процедура или функция с указанным именем не определена (DoMessageBox)"},
        {U"Н = Новый НастройкаПериода;", "Тип не определен (НастройкаПериода)"},
    };
    for (const auto& [source, error] : rows) {
        try {
            auto m = in.instantiate(in.compile(source, U"Сервер", server));
            in.run(*m);
            ADD_FAILURE() << "ran on the server: " << toUtf8(source);
        } catch (const ScriptError& e) {
            EXPECT_EQ(toUtf8(e.text()), error);
        }
    }
    // Сообщить stays.
    auto m = in.instantiate(in.compile(U"Сообщить(1);", U"Сервер", server));
    EXPECT_NO_THROW(in.run(*m));
}

} // namespace
} // namespace bsl::test
