// The 7.7 dialogs: questions with a string or a numeric mode, messages with
// their markers, the input boxes and the period dialog answering 1 or 0.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace bsl::test {
namespace {

SessionOptions v77() {
    SessionOptions o;
    o.generation = Generation::V77;
    return o;
}

class Dialogs77 : public testing::TestWithParam<SessionCase> {};
TEST_P(Dialogs77, Run) {
    expectCase(GetParam(), v77());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Dialogs77, testing::Values(
    SessionCase{"StringModeAnswersTheButtonsName",
        "Сообщить(Вопрос(\"Отправить?\", \"Да+Нет\"));",
        R"(["Нет"])",
        R"([{"event":"question","text":"Отправить?","buttons":["Да","Нет"],"answer":"Нет"},
            {"event":"message","text":"Нет"}])"},
    SessionCase{"StringModeIgnoresCaseAndBlanks",
        "Сообщить(Вопрос(\"Сохранить?\", \"ок + отмена\"));",
        R"([{"cancel":true}])",
        R"([{"event":"question","text":"Сохранить?","buttons":["ОК","Отмена"],"answer":"Отмена"},
            {"event":"message","text":"Отмена"}])"},
    SessionCase{"NumericModeAnswersTheCode",
        "Сообщить(Вопрос(\"Сбой\", 2));",
        R"(["Повтор"])",
        R"([{"event":"question","text":"Сбой","buttons":["Прервать","Повтор","Пропустить"],"answer":"Повтор"},
            {"event":"message","text":"4"}])"},
    SessionCase{"NumericYesNo",
        "Сообщить(Вопрос(\"Отправить?\", 4));",
        R"(["Да"])",
        R"([{"event":"question","text":"Отправить?","buttons":["Да","Нет"],"answer":"Да"},
            {"event":"message","text":"6"}])"},
    SessionCase{"StringModeTimeout",
        "Сообщить(Вопрос(\"Ждать?\", \"Да+Нет\", 5));",
        R"([{"timeout":true}])",
        R"([{"event":"question","text":"Ждать?","buttons":["Да","Нет"],"answer":null},
            {"event":"message","text":"Таймаут"}])"},
    SessionCase{"NumericModeTimeout",
        "Сообщить(Вопрос(\"Ждать?\", 1, 5));",
        R"([{"timeout":true}])",
        R"([{"event":"question","text":"Ждать?","buttons":["ОК","Отмена"],"answer":null},
            {"event":"message","text":"-1"}])"},
    SessionCase{"UnknownButtonName",
        "Вопрос(\"?\", \"Да+Может\");", "[]", nullptr,
        "Недопустимое значение параметра номер '2'"},
    SessionCase{"NumericModeOutOfRange",
        "Вопрос(\"?\", 6);", "[]", nullptr,
        "Недопустимое значение параметра номер '2'"},
    SessionCase{"MessagesWithAndWithoutMarker",
        "Сообщить(\"Готово\", \"!!\"); Сообщить(\"Просто\");",
        "[]",
        R"([{"event":"message","text":"Готово","marker":"!!"},
            {"event":"message","text":"Просто"}])"},
    SessionCase{"WarningAndState",
        "Предупреждение(\"Внимание\", 3); Состояние(\"Идет\"); Состояние();",
        "[]",
        R"([{"event":"warning","text":"Внимание"},
            {"event":"state","text":"Идет"},
            {"event":"state","text":""}])"},
    SessionCase{"InputStringEntered",
        "С = \"\"; Р = ВвестиСтроку(С, \"Слово\", 5); Сообщить(\"\" + Р + \" \" + С);",
        R"(["абв"])",
        R"([{"event":"input","dialog":"ВвестиСтроку","title":"Слово","answer":"абв"},
            {"event":"message","text":"1 абв"}])"},
    SessionCase{"InputStringCancelledKeepsTheVariable",
        "С = \"было\"; Р = ВвестиСтроку(С, \"Слово\"); Сообщить(\"\" + Р + \" \" + С);",
        R"([{"cancel":true}])",
        R"([{"event":"input","dialog":"ВвестиСтроку","title":"Слово","answer":null},
            {"event":"message","text":"0 было"}])"},
    SessionCase{"InputStringLongerThanItsLength",
        "С = \"\"; ВвестиСтроку(С, \"Слово\", 2);",
        R"(["абв"])", nullptr, nullptr, "the field takes at most 2 characters"},
    SessionCase{"InputNumberEntered",
        "Ч = 0; Р = ВвестиЧисло(Ч, \"Сумма\", 5, 2); Сообщить(Р); Сообщить(Ч * 2);",
        R"([12.5])",
        R"([{"event":"input","dialog":"ВвестиЧисло","title":"Сумма","answer":12.5},
            {"event":"message","text":"1"},
            {"event":"message","text":"25"}])"},
    SessionCase{"InputDateEntered",
        "Д = ТекущаяДата(); Р = ВвестиДату(Д, \"Дата\"); Сообщить(Р); Сообщить(Д < ТекущаяДата());",
        R"(["2024-01-10T00:00:00"])",
        nullptr},
    SessionCase{"PeriodWritesBothEnds",
        "Н = ТекущаяДата(); К = Н; Р = ВвестиПериод(Н, К, \"Период\");\n"
        "Сообщить(Р); Если Н < К Тогда Сообщить(\"раньше\"); КонецЕсли;",
        R"([{"begin":"2024-01-01T00:00:00","end":"2024-01-20T00:00:00"}])",
        R"([{"event":"period","dialog":"ВвестиПериод",
             "answer":{"begin":"2024-01-01T00:00:00","end":"2024-01-20T00:00:00"}},
            {"event":"message","text":"1"},
            {"event":"message","text":"раньше"}])"},
    SessionCase{"PeriodCancelled",
        "Н = ТекущаяДата(); К = Н; Сообщить(ВвестиПериод(Н, К));",
        R"([{"cancel":true}])",
        R"([{"event":"period","dialog":"ВвестиПериод","answer":null},
            {"event":"message","text":"0"}])"}
), [](const auto& p) { return std::string(p.param.name); });
// clang-format on

} // namespace
} // namespace bsl::test
