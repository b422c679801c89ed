// Asynchronous dialogs: the call returns at once, the notification's
// procedure runs after the handler with the person's answer.
#include <gtest/gtest.h>

#include "platform/ui/notifications.h"
#include "session_fixture.h"

namespace bsl::test {
namespace {

class Notifications : public testing::TestWithParam<SessionCase> {};
TEST_P(Notifications, Run) {
    expectCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Notifications, testing::Values(
    SessionCase{"QuestionAnsweredAfterTheHandler",
        "Процедура ПослеОтвета(Ответ, Доп) Экспорт\n"
        "    Сообщить(Строка(Ответ = КодВозвратаДиалога.Да) + \" \" + Доп);\n"
        "КонецПроцедуры\n"
        "ПоказатьВопрос(Новый ОписаниеОповещения(\"ПослеОтвета\", ЭтотОбъект, \"доп\"),\n"
        "    \"Отправить?\", РежимДиалогаВопрос.ДаНет);\n"
        "Сообщить(\"после вызова\");",
        R"(["Да"])",
        R"([{"event":"question","text":"Отправить?","buttons":["Да","Нет"],"answer":"Да"},
            {"event":"message","text":"после вызова"},
            {"event":"message","text":"Да доп"}])"},
    // A handler that opens the next dialog: that one's procedure runs too, after it.
    SessionCase{"ChainedDialogs",
        "Процедура Первый(Ответ, Доп) Экспорт\n"
        "    Сообщить(\"первый\");\n"
        "    ПоказатьПредупреждение(Новый ОписаниеОповещения(\"Второй\", ЭтотОбъект), \"Внимание\");\n"
        "    Сообщить(\"конец первого\");\n"
        "КонецПроцедуры\n"
        "Процедура Второй(Результат, Доп) Экспорт\n"
        "    Сообщить(\"второй \" + (Результат = Неопределено));\n"
        "КонецПроцедуры\n"
        "ПоказатьВопрос(Новый ОписаниеОповещения(\"Первый\", ЭтотОбъект), \"?\", РежимДиалогаВопрос.ОКОтмена);",
        R"(["ОК"])",
        R"([{"event":"question","text":"?","buttons":["ОК","Отмена"],"answer":"ОК"},
            {"event":"message","text":"первый"},
            {"event":"warning","text":"Внимание"},
            {"event":"message","text":"конец первого"},
            {"event":"message","text":"второй Да"}])"},
    SessionCase{"ShownInputs",
        "Процедура Получено(Значение, Доп) Экспорт\n"
        "    Сообщить(?(Значение = Неопределено, \"отмена\", Значение));\n"
        "КонецПроцедуры\n"
        "О = Новый ОписаниеОповещения(\"Получено\", ЭтотОбъект);\n"
        "ПоказатьВводСтроки(О, \"нач\", \"Логин\");\n"
        "ПоказатьВводЧисла(О, 0, \"Порт\", 5);\n"
        "ПоказатьВводДаты(О, '00010101', \"Дата\");",
        R"(["admin", {"cancel":true}, "2024-03-01T00:00:00"])",
        R"([{"event":"input","dialog":"ПоказатьВводСтроки","title":"Логин","answer":"admin"},
            {"event":"input","dialog":"ПоказатьВводЧисла","title":"Порт","answer":null},
            {"event":"input","dialog":"ПоказатьВводДаты","title":"Дата",
             "answer":"2024-03-01T00:00:00"},
            {"event":"message","text":"admin"},
            {"event":"message","text":"отмена"},
            {"event":"message","text":"01.03.2024 0:00:00"}])"},
    SessionCase{"ShownChoiceGivesTheItem",
        "Процедура Выбран(Элемент, Доп) Экспорт\n"
        "    Сообщить(Элемент.Значение);\n"
        "КонецПроцедуры\n"
        "С = Новый СписокЗначений; С.Добавить(\"Клиенты\"); С.Добавить(\"Сотрудники\");\n"
        "С.ПоказатьВыборЭлемента(Новый ОписаниеОповещения(\"Выбран\", ЭтотОбъект), \"Выберите справочник\");",
        R"(["Сотрудники"])",
        R"([{"event":"choice","dialog":"ПоказатьВыборЭлемента","title":"Выберите справочник",
             "items":["Клиенты","Сотрудники"],"answer":"Сотрудники"},
            {"event":"message","text":"Сотрудники"}])"},
    SessionCase{"StandardPeriodDialogShown",
        "Процедура Выбран(Период, Доп) Экспорт\n"
        "    Сообщить(Период.ДатаОкончания);\n"
        "КонецПроцедуры\n"
        "Д = Новый ДиалогРедактированияСтандартногоПериода;\n"
        "Д.Показать(Новый ОписаниеОповещения(\"Выбран\", ЭтотОбъект));",
        R"([{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}])",
        R"([{"event":"period","dialog":"ДиалогРедактированияСтандартногоПериода",
             "answer":{"begin":"2024-02-01T00:00:00","end":"2024-02-29T23:59:59"}},
            {"event":"message","text":"29.02.2024 23:59:59"}])"},
    // ВыполнитьОбработкуОповещения calls at once, not after the handler.
    SessionCase{"ExecuteNowPassesTheResult",
        "Процедура Обработка(Результат, Доп) Экспорт\n"
        "    Сообщить(Строка(Результат) + Доп);\n"
        "КонецПроцедуры\n"
        "ВыполнитьОбработкуОповещения(Новый ОписаниеОповещения(\"Обработка\", ЭтотОбъект, \"!\"), 7);\n"
        "ВыполнитьОбработкуОповещения(Неопределено, 8);\n"
        "Сообщить(\"после\");",
        R"([])",
        R"([{"event":"message","text":"7!"},{"event":"message","text":"после"}])"},
    SessionCase{"DescriptionReadsBack",
        "О = Новый ОписаниеОповещения(\"Обработка\", ЭтотОбъект, 5);\n"
        "Сообщить(О.ИмяПроцедуры + О.ДополнительныеПараметры);\n"
        "Сообщить(О.Модуль = ЭтотОбъект);",
        R"([])",
        R"([{"event":"message","text":"Обработка5"},{"event":"message","text":"Да"}])"},
    // The procedure is looked up when the notification runs, as on the platform.
    SessionCase{"MissingProcedure",
        "ПоказатьПредупреждение(Новый ОписаниеОповещения(\"НетТакой\", ЭтотОбъект), \"!\");\n"
        "Сообщить(\"вызвано\");",
        R"([])",
        R"([{"event":"warning","text":"!"},{"event":"message","text":"вызвано"}])",
        "Метод объекта не обнаружен (НетТакой)"},
    SessionCase{"ModuleThatCannotBeCalled",
        "О = Новый ОписаниеОповещения(\"Обработка\", 5);",
        R"([])", R"([])", "Несоответствие типов (параметр номер '2')"},
    SessionCase{"DescriptionOfWrongType",
        "ПоказатьПредупреждение(\"не описание\", \"!\");",
        R"([])", R"([])", "Несоответствие типов (параметр номер '1')"},
    SessionCase{"TooFewArguments",
        "О = Новый ОписаниеОповещения(\"Обработка\");",
        R"([])", R"([])", "Недостаточно фактических параметров"}));
// clang-format on

// 8.1 and 8.2 have only the modal dialogs.
TEST(Notifications, AsynchronousDialogsCameWith83) {
    struct Row {
        const char* source;
        const char* error;
    };
    const Row rows[] = {
        {"ПоказатьВопрос(Неопределено, \"?\", РежимДиалогаВопрос.ДаНет);",
         "Процедура или функция с указанным именем не определена (ПоказатьВопрос)"},
        {"ПоказатьПредупреждение(Неопределено, \"!\");",
         "Процедура или функция с указанным именем не определена (ПоказатьПредупреждение)"},
        {"С = \"\"; ПоказатьВводСтроки(Неопределено, С);",
         "Процедура или функция с указанным именем не определена (ПоказатьВводСтроки)"},
        {"ВыполнитьОбработкуОповещения(Неопределено);",
         "Процедура или функция с указанным именем не определена (ВыполнитьОбработкуОповещения)"},
        {"О = Новый ОписаниеОповещения(\"А\", ЭтотОбъект);",
         "Тип не определен (ОписаниеОповещения)"},
        {"Д = Новый ДиалогРедактированияСтандартногоПериода; Д.Показать();",
         "Метод объекта не обнаружен (Показать)"},
    };
    for (const Row& r : rows) {
        auto out = runSession(r.source, "[]", {Generation::V82});
        EXPECT_EQ(out.error, r.error) << r.source;
    }
}

TEST(Notifications, QueueRunsInOrderAndKeepsTheRestAfterAFailure) {
    ui::Notifications queue;
    std::vector<int> ran;
    queue.post([&] {
        ran.push_back(1);
        queue.post([&] { ran.push_back(3); });
    });
    queue.post([&] {
        ran.push_back(2);
        throw std::runtime_error("handler failed");
    });
    queue.post([&] { ran.push_back(4); });
    EXPECT_THROW(queue.drain(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(queue.empty());
    queue.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_TRUE(queue.empty());
}

} // namespace
} // namespace bsl::test
