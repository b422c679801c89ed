// The example processing's ordinary form driven as a person would: every
// step reaches only what is on the active form, visible and enabled.
#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace {

using bsl::session::Session;
using bsl::session::SessionOptions;
using nlohmann::json;

SessionOptions exampleOptions(json answers = json::array()) {
    SessionOptions o;
    o.processing = EXAMPLE_PROCESSING;
    o.generation = bsl::Generation::V82;
    o.infobaseDescription = DEMO_INFOBASE;
    o.userName = "Оператор";
    o.answers = std::move(answers);
    return o;
}

std::vector<std::string> labels(const bsl::ui::Transcript& t) {
    std::vector<std::string> out;
    for (const auto& e : t.eventsOf("label"))
        out.push_back(e["text"].get<std::string>());
    return out;
}

std::string lastLabel(Session& s) {
    auto all = labels(s.transcript());
    return all.empty() ? std::string() : all.back();
}

TEST(Session, ExampleFileRunsToItsEnd) {
    bsl::session::SessionRun run =
        bsl::session::runSessionFile(std::string(SESSIONS_DIR) + "/example_ordinary.json");
    ASSERT_EQ(run.error, "");
    const json& end = run.transcript.back();
    ASSERT_EQ(end["event"], "end");
    const json& fields = end["forms"][0]["fields"];
    EXPECT_EQ(fields["ТекстСообщения"], "Привет %f% ");
    EXPECT_EQ(fields["ВсегоСимволов"], "6");
    EXPECT_EQ(fields["ДатаОтправки"], "01.02.2024 10:00:00");
    EXPECT_EQ(fields["Канал"], "Дорогой");
    EXPECT_EQ(fields["Получатели"], json::array({"Выбрано"}));
    EXPECT_EQ(fields["ТабличноеПолеИсточники"], json::parse(R"([["Клиенты","Да",""]])"));
    EXPECT_EQ(fields["ТаблицаРезультат"], json::parse(R"([["01.01.2020 10:00:00","100"]])"));
    // The choice form opened from the menu closed on choice and its owner got the value.
    std::vector<std::string> kinds;
    for (const auto& e : run.transcript)
        if (e["event"] == "form-opened" || e["event"] == "form-closed")
            kinds.push_back(e["event"].get<std::string>() + " " + e["form"].get<std::string>());
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"form-opened ВнешняяОбработка.Пример.Форма.Основная",
                                        "form-opened ВнешняяОбработка.Пример.Форма.ФормаВыбора",
                                        "form-closed ВнешняяОбработка.Пример.Форма.ФормаВыбора"}));
}

// Each handler of the example writes what it saw to the status line.
TEST(Session, EventsReachTheirHandlersWithTheirParameters) {
    struct Case {
        const char* name;
        json steps;
        const char* status;
    };
    const Case cases[] = {
        {"ПриИзменении of a field",
         json::parse(R"([{"step":"set","element":"ТекстСообщения","value":"Абв"}])"),
         "ПриИзменении: 3"},
        {"a flag", json::parse(R"([{"step":"set","element":"Отложенная","value":true}])"),
         "ПриИзменении: Отложенная = Да"},
        {"a choice field by presentation",
         json::parse(R"([{"step":"set","element":"ПолеПодпись","value":"Магазин"}])"),
         "ПриИзменении: подпись Магазин"},
        {"a radio button stores the item's value",
         json::parse(R"([{"step":"set","element":"Канал","value":{"choose":{"index":2}}}])"),
         "ПриИзменении: канал 2"},
        {"НачалоВыбора with the element",
         json::parse(R"([{"step":"startChoice","element":"Клиент"}])"), "НачалоВыбора: Клиент"},
        {"Нажатие", json::parse(R"([{"step":"press","element":"ДобавитьФамилию"}])"), ""},
        {"ПередНачаломДобавления refuses the fourth row",
         json::parse(R"([{"step":"addRow","element":"ТабличноеПолеИсточники"},
                         {"step":"addRow","element":"ТабличноеПолеИсточники"},
                         {"step":"addRow","element":"ТабличноеПолеИсточники"},
                         {"step":"addRow","element":"ТабличноеПолеИсточники"}])"),
         "ПередНачаломДобавления: отказ"},
        {"a sub-menu's command",
         json::parse(
             R"([{"step":"command","element":"ОсновныеДействияФормы","path":["Платежи","Все"]}])"),
         "Платежи: все (1)"},
        {"an empty text refused in red",
         json::parse(
             R"([{"step":"command","element":"ОсновныеДействияФормы","path":["Отправить"]}])"),
         "Введите текст СМС"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(exampleOptions());
        s.openForm();
        s.queueSteps(c.steps);
        while (s.runNextStep()) {
        }
        EXPECT_EQ(lastLabel(s), c.status);
    }
}

TEST(Session, StepsReachOnlyWhatThePersonSees) {
    struct Case {
        json step;
        const char* error;
    };
    const Case cases[] = {
        {json::parse(R"({"step":"press","element":"СкрытаяКнопка"})"),
         "элемент \"СкрытаяКнопка\" не виден на форме: нельзя нажать"},
        {json::parse(R"({"step":"set","element":"ДатаОтправки","value":"01.01.2024"})"),
         "элемент \"ДатаОтправки\" недоступен: нельзя ввести текст"},
        {json::parse(R"({"step":"set","element":"Сумма","value":"5"})"),
         "поле \"Сумма\" только для просмотра"},
        {json::parse(R"({"step":"press","element":"НетТакого"})"),
         "на форме \"Пример (обычная форма)\" нет элемента \"НетТакого\""},
        {json::parse(R"({"step":"set","element":"ПолеПодпись","value":"Офис"})"),
         "в списке \"ПолеПодпись\" нет значения \"Офис\""},
        {json::parse(R"({"step":"command","element":"ОсновныеДействияФормы","path":["Отчеты"]})"),
         "в \"ОсновныеДействияФормы\" нет команды \"Отчеты\""},
        {json::parse(R"({"step":"press","element":"ТекстСообщения"})"),
         "элемент \"ТекстСообщения\" (ПолеВвода) не позволяет нажать"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.dump());
        Session s(exampleOptions());
        s.openForm();
        try {
            s.step(c.step);
            ADD_FAILURE() << "the step was taken";
        } catch (const bsl::ui::SessionError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(Session, FlagMakesTheDateReachable) {
    Session s(exampleOptions());
    s.openForm();
    s.setField("Отложенная", true);
    s.setField("ДатаОтправки", "02.03.2024 11:30");
    EXPECT_EQ(s.endEvent()["forms"][0]["fields"]["ДатаОтправки"], "02.03.2024 11:30:00");
}

TEST(Session, QuestionTakesTheScriptedAnswerAndEndsTheRunWithoutOne) {
    {
        Session s(exampleOptions(json::array({"Нет"})));
        s.openForm();
        s.setField("ТекстСообщения", "Текст");
        s.command("ОсновныеДействияФормы", {"Отправить"});
        EXPECT_EQ(lastLabel(s), "Отменено");
        EXPECT_EQ(s.transcript().eventsOf("question")[0]["answer"], "Нет");
    }
    Session s(exampleOptions());
    s.openForm();
    s.setField("ТекстСообщения", "Текст");
    EXPECT_THROW(s.command("ОсновныеДействияФормы", {"Отправить"}), bsl::ui::SessionError);
}

} // namespace
