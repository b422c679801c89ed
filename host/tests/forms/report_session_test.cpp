// A 7.7 external report opened in a session: the module's body then
// ПриОткрытии, attributes seen by name (strings padded to their length),
// layers, the controls' settings, formulas, the deferred Закрыть,
// СтатусВозврата, РасположениеФайла, the dialogs and the catalog's pick form.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "bsl/stdlib/collections.h"
#include "platform/session/session.h"

namespace bsl::session {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

SessionOptions reportOptions(const fs::path& folder, json answers = json::array()) {
    SessionOptions o;
    o.processing = folder;
    o.generation = Generation::V77;
    o.infobaseDescription = DEMO_INFOBASE;
    o.now = *DateTime::fromCivil({2024, 1, 31, 9, 5, 0});
    o.answers = std::move(answers);
    return o;
}

SessionOptions exampleOptions(json answers = json::array()) {
    return reportOptions(fs::u8path(EXAMPLE_REPORT), std::move(answers));
}

// The events of the kinds given, in order, without the others.
json only(const json& events, std::initializer_list<const char*> kinds) {
    json out = json::array();
    for (const auto& e : events)
        for (const char* k : kinds)
            if (e["event"] == k) out.push_back(e);
    return out;
}

json since(const json& events, size_t from) {
    json out = json::array();
    for (size_t i = from; i < events.size(); ++i)
        out.push_back(events[i]);
    return out;
}

const char* kForm = "ВнешнийОтчет.Пример.Форма";

json label(const char* text, json color = {0, 128, 0}) {
    return {{"event", "label"},
            {"form", kForm},
            {"element", "СтатусСтрока"},
            {"text", text},
            {"color", color}};
}

json layers(std::initializer_list<const char*> shown) {
    json list = json::array();
    for (const char* l : shown)
        list.push_back(l);
    return {{"event", "layers"}, {"form", kForm}, {"shown", list}};
}

TEST(ReportSession, OpeningRunsTheBodyThenПриОткрытииOnTheFirstLayer) {
    Session s(exampleOptions());
    s.openForm();
    json events = s.transcript().events();
    ASSERT_GE(events.size(), 3u) << events.dump(1);
    EXPECT_EQ(events[0], (json{{"event", "form-opened"},
                               {"form", kForm},
                               {"title", " Пример отчета"},
                               {"modal", false}}));
    EXPECT_EQ(events[1], label("Готово"));
    EXPECT_EQ(events[2], layers({"Основной"}));
    // ПриОткрытии disabled the date while the check box is off.
    EXPECT_THROW(s.setField("ДатаОтправки", "01.02.2024"), ui::SessionError);
    s.setField("Отложенная", true);
    s.setField("ДатаОтправки", "01.02.2024");
    EXPECT_EQ(only(since(s.transcript().events(), 3), {"label"}),
              json::array({label("Отложенная: 1")}));
    EXPECT_EQ(s.endEvent()["forms"][0]["fields"]["ДатаОтправки"], "01.02.2024 0:00:00");
}

TEST(ReportSession, LayersHideWhatTheyDoNotShowAndStringsArePadded) {
    Session s(exampleOptions());
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("КнопкаНастройки");
    // The module's body set the variable that the settings layer shows.
    EXPECT_EQ(s.endEvent()["forms"][0]["fields"]["Логин"], "демо");
    try {
        s.press("КнопкаСпросить");
        FAIL() << "a control of a hidden layer was pressed";
    } catch (const ui::SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("слой \"Основной\" не показан"), std::string::npos)
            << e.what();
    }
    s.setField("Логин", "abc");
    // A string attribute of length 10 reads back padded to it.
    Value login;
    ASSERT_TRUE(s.reportDialog()->attribute(foldName(U"Логин"), login));
    EXPECT_EQ(login.asString(), U"abc       ");
    s.press("Сохранить");
    EXPECT_EQ(since(s.transcript().events(), at),
              json::array({layers({"Настройки"}),
                           {{"event", "message"}, {"text", "Логин сохранен: abc"}, {"marker", "!"}},
                           layers({"Основной"})}));
}

TEST(ReportSession, ListsAndTableTakeTheirCurrentRowAndCell) {
    Session s(exampleOptions());
    Value v;
    ASSERT_TRUE(s.reportDialog()->attribute(foldName(U"Канал"), v));
    auto& channels = dynamic_cast<ValueListObject&>(*v.asObject());
    channels.add(Value::number(Decimal(0)), U"Прямой");
    channels.add(Value::number(Decimal(2)), U"Альтернативный");
    ASSERT_TRUE(s.reportDialog()->attribute(foldName(U"Получатели"), v));
    auto& recipients = dynamic_cast<ValueListObject&>(*v.asObject());
    recipients.add(Value::string(U"Иванов"));
    recipients.add(Value::string(U"Петрова"));
    ASSERT_TRUE(s.reportDialog()->attribute(foldName(U"Источники"), v));
    auto& sources = dynamic_cast<ValueTableObject&>(*v.asObject());
    sources.addColumn(U"ИмяСправочника", 0);
    sources.addColumn(U"Активный", 1);
    for (const char32_t* name : {U"Клиенты", U"Контрагенты"}) {
        auto row = sources.insertRow(sources.rows.size());
        row->values = {Value::string(name), Value::string(U"Да")};
    }
    s.openForm();
    // The table shown as the window opened.
    json table = only(s.transcript().events(), {"table"});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0]["columns"], json::array({"ИмяСправочника", "Активный"}));
    EXPECT_EQ(table[0]["rows"],
              json::array({json::array({"Клиенты", "Да"}), json::array({"Контрагенты", "Да"})}));

    size_t at = s.transcript().events().size();
    s.setField("Канал", "Альтернативный");
    s.setField("Канал", "Альтернативный"); // no change: no on-change action
    s.setField("Получатели", json{{"index", 1}});
    s.chooseCell("Источники", json{{"index", 1}}, "Активный");
    EXPECT_EQ(only(since(s.transcript().events(), at), {"label"}),
              json::array({label("Канал выбран"), label("Ячейка выбрана")}));
    EXPECT_EQ(channels.currentRow, 2u);
    EXPECT_EQ(recipients.currentRow, 2u);
    EXPECT_EQ(sources.currentRow, 2u);
    EXPECT_EQ(sources.currentColumn, 2u);
    json end = s.endEvent()["forms"][0];
    EXPECT_EQ(end["fields"]["Канал"], "Альтернативный");
    EXPECT_EQ(end["fields"]["Получатели"], "Петрова");
    EXPECT_EQ(end["choiceLists"]["Канал"], json::array({"Прямой", "Альтернативный"}));
    EXPECT_THROW(s.setField("Канал", "Дорогой"), ui::SessionError);
    EXPECT_THROW(s.chooseCell("Источники", json{{"index", 0}}, "Нет"), ui::SessionError);
}

TEST(ReportSession, DialogsOfAButtonInOrder) {
    Session s(exampleOptions(json{"Да", "слово"}));
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("Спросить"); // by its caption
    EXPECT_EQ(since(s.transcript().events(), at),
              json::array({{{"event", "question"},
                            {"text", "Продолжить?"},
                            {"buttons", {"Да", "Нет"}},
                            {"answer", "Да"}},
                           {{"event", "input"},
                            {"dialog", "ВвестиСтроку"},
                            {"title", "Введите слово"},
                            {"answer", "слово"}},
                           {{"event", "message"}, {"text", "Введено: слово"}, {"marker", "I"}},
                           {{"event", "state"}, {"text", "Спросили"}}}));
}

TEST(ReportSession, PicksOfACatalogArriveAtОбработкаПодбора) {
    Session s(exampleOptions());
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("++");
    s.pick(json{"Смирнова", "Москва"}); // an item and a group
    json events = since(s.transcript().events(), at);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["event"], "form-opened");
    EXPECT_EQ(only(events, {"label"}),
              json::array({label("Подобран: Смирнова"), label("Подобран: Москва")}));
    // Picking many keeps the form open.
    EXPECT_EQ(only(events, {"form-closed"}), json::array());
}

TEST(ReportSession, ClosingRunsПриЗакрытии) {
    Session s(exampleOptions());
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("Закрыть");
    EXPECT_EQ(
        since(s.transcript().events(), at),
        json::array({{{"event", "message"}, {"text", "Отчет закрыт"}, {"marker", "."}},
                     {{"event", "form-closed"}, {"form", kForm}, {"title", " Пример отчета"}}}));
}

// A report written for one test: a dialog with one layer and the controls given.
class TinyReport {
public:
    TinyReport(const std::string& module, const std::string& controls) {
        std::string pattern = (fs::temp_directory_path() / "tiny-report-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        base_ = pattern;
        dir_ = base_ / "Тест";
        fs::create_directories(dir_);
        std::ofstream(dir_ / "Module.txt", std::ios::binary) << module;
        std::ofstream(dir_ / "Dialog.xml", std::ios::binary)
            << "<Диалог xmlns=\"urn:nomvex:dialog-77\" Заголовок=\"Тест\" Ширина=\"100\" "
               "Высота=\"100\"><Слой Имя=\"Основной\"/><Слой Имя=\"Второй\"/>"
            << controls << "</Диалог>";
    }
    ~TinyReport() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path base_, dir_;
};

std::string button(const std::string& name, const std::string& formula) {
    return "<Кнопка Имя=\"" + name + "\" Формула=\"" + formula +
           "\" Лево=\"1\" Верх=\"1\" Ширина=\"10\" Высота=\"10\"/>";
}

json messages(const json& events) {
    json out = json::array();
    for (const auto& e : events)
        if (e["event"] == "message" || e["event"] == "error") out.push_back(e["text"]);
    return out;
}

TEST(TinyReportSession, CloseActsOnceTheProcedureHasEnded) {
    TinyReport r(
        "Процедура Закончить()\n Форма.Закрыть();\n Сообщить(\"после\");\nКонецПроцедуры\n",
        button("Кнопка", "Закончить()"));
    Session s(reportOptions(r.dir()));
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("Кнопка");
    json events = since(s.transcript().events(), at);
    ASSERT_EQ(events.size(), 2u) << events.dump();
    EXPECT_EQ(events[0]["text"], "после");
    EXPECT_EQ(events[1]["event"], "form-closed");
    EXPECT_EQ(forms::windows(s.interpreter()).active(), nullptr);
}

TEST(TinyReportSession, ReturnStatusZeroRefusesTheOpening) {
    TinyReport r("Процедура ПриОткрытии()\n СтатусВозврата(0);\nКонецПроцедуры\n", "");
    Session s(reportOptions(r.dir()));
    s.openForm();
    EXPECT_FALSE(s.reportDialog()->isOpen());
    EXPECT_EQ(forms::windows(s.interpreter()).active(), nullptr);
    EXPECT_EQ(only(s.transcript().events(), {"layers", "form-closed"}).size(), 1u);
}

TEST(TinyReportSession, FileLocationIsTheReportsFolderAndName) {
    TinyReport r("Перем Путь, Имя;\nРасположениеФайла(Путь, Имя);\nСообщить(Путь + \"|\" + Имя);\n",
                 "");
    Session s(reportOptions(r.dir()));
    std::string folder = (r.dir().string() + "/");
    std::replace(folder.begin(), folder.end(), '/', '\\');
    EXPECT_EQ(messages(s.transcript().events()), json::array({folder + "|Тест.ert"}));
}

TEST(TinyReportSession, ControlSettingsAnswerWhatTheyWere) {
    TinyReport r("Процедура Проверить()\n"
                 " Сообщить(Форма.Метка.Видимость(0));\n"
                 " Сообщить(Форма.Метка.Видимость());\n"
                 " Сообщить(Форма.Метка.Доступность());\n"
                 " Сообщить(Форма.Метка.Заголовок(\"Новый\"));\n"
                 " Сообщить(Форма.Метка.Заголовок());\n"
                 " Сообщить(Форма.Метка.Цвет(255, 0, 0));\n"
                 " Сообщить(Форма.Метка.Цвет(0, 0, 255));\n"
                 " Если Форма.Метка.Цвет() = 16711680 Тогда Сообщить(\"синий\"); КонецЕсли;\n"
                 " Сообщить(Форма.ИспользоватьСлой(\"второй\", 1));\n"
                 " Сообщить(Форма.ИспользоватьСлой(\"Основной\", 0));\n"
                 " Сообщить(Форма.ИспользоватьСлой());\n"
                 " Форма.ИспользоватьСлой(\"Третий\");\n"
                 "КонецПроцедуры\n",
                 button("Кнопка", "Проверить()") + button("Другая", "Проверить()") +
                     "<Надпись Имя=\"Метка\" Заголовок=\"Старый\" Лево=\"1\" Верх=\"1\" "
                     "Ширина=\"1\" Высота=\"1\"/>");
    Session s(reportOptions(r.dir()));
    s.openForm();
    size_t at = s.transcript().events().size();
    s.press("Кнопка");
    EXPECT_EQ(
        messages(since(s.transcript().events(), at)),
        json({"1", "0", "1", "Старый", "Новый", "0", "255", "синий", "Основной", "Основной,Второй",
              "Второй", "{ВнешнийОтчет.Тест.Форма(13)}: Слой не найден (Третий)"}));
    // The button's layer is hidden now.
    EXPECT_THROW(s.press("Кнопка"), ui::SessionError);
}

TEST(TinyReportSession, FormulasSeeTheModulesVariablesAndAttributes) {
    TinyReport r("Перем Счетчик;\n"
                 "Процедура Показать(Сколько)\n Сообщить(\"\" + Сколько + \" \" + СокрП(Имя));\n"
                 "КонецПроцедуры\n"
                 "Счетчик = 0;\n",
                 button("Плюс", "Счетчик = Счетчик + 1") +
                     button("Показ", "Показать(Счетчик * 10)") +
                     "<Поле Имя=\"Имя\" Тип=\"Строка\" Длина=\"5\" Лево=\"1\" Верх=\"1\" "
                     "Ширина=\"1\" Высота=\"1\"/>");
    Session s(reportOptions(r.dir()));
    s.openForm();
    s.setField("Имя", "Ян");
    s.press("Плюс");
    s.press("Плюс");
    s.press("Показ");
    EXPECT_EQ(messages(s.transcript().events()), json({"20 Ян"}));
}

TEST(ReportSessionFile, RunsAndEndsWithTheReportsFields) {
    SessionRun run = runSessionFile(std::string(SESSIONS_DIR) + "/example_report77.json");
    ASSERT_EQ(run.error, "");
    ASSERT_FALSE(run.transcript.empty());
    const json& end = run.transcript.back();
    EXPECT_EQ(end["event"], "end");
    EXPECT_EQ(end["forms"][0]["form"], kForm);
    EXPECT_EQ(end["forms"][0]["fields"]["ТекстСМС"], "Привет");
    EXPECT_EQ(end["forms"][0]["fields"]["СтатусСтрока"], "Подобран: Смирнова");
}

} // namespace
} // namespace bsl::session
