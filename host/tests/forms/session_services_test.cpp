// A session gives its processing the platform's services: saved values that
// the next run finds, the add-in loaded from the processing file's folder,
// the session's extra certification authorities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/session/session.h"

namespace {

namespace fs = std::filesystem;
using bsl::session::Session;
using bsl::session::SessionOptions;

// A processing whose main form runs `onOpen` when it opens and shows its
// outcome in the label Статус.
std::shared_ptr<bsl::processing::Processing> opening(const std::string& onOpen,
                                                     const fs::path& root) {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = root / "Проба.xml";
    p->defaultForm = "Основная";
    bsl::processing::Form f;
    f.name = "Основная";
    f.title = "Проба";
    f.events["ПриОткрытии"] = "ПриОткрытии";
    bsl::processing::FormElement label;
    label.kind = "Надпись";
    label.name = "Статус";
    f.elements.push_back(label);
    f.moduleText = "Процедура ПриОткрытии()\n" + onOpen + "\nКонецПроцедуры\n";
    p->forms.push_back(f);
    return p;
}

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "session-services-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string status(Session& s) {
    auto labels = s.transcript().eventsOf("label");
    return labels.empty() ? std::string() : labels.back()["text"].get<std::string>();
}

TEST(SessionServices, SavedValuesReachTheNextRun) {
    ScratchFolder folder;
    const char* body = R"(
    Счетчик = ВосстановитьЗначение("Счетчик");
    Если Счетчик = Неопределено Тогда
        Счетчик = 0;
    КонецЕсли;
    СохранитьЗначение("Счетчик", Счетчик + 1);
    ЭлементыФормы.Статус.Заголовок = "Открытий: " + (Счетчик + 1) + ", " + ИмяПользователя();)";
    for (const char* expected : {"Открытий: 1, Оператор", "Открытий: 2, Оператор"}) {
        SessionOptions o;
        o.model = opening(body, folder.path);
        o.generation = bsl::Generation::V82;
        o.userName = "Оператор";
        o.settingsFile = folder.path / "settings.json";
        Session s(std::move(o));
        s.openForm();
        EXPECT_EQ(status(s), expected);
    }
    // Another user starts from nothing.
    SessionOptions o;
    o.model = opening(body, folder.path);
    o.generation = bsl::Generation::V82;
    o.userName = "Бухгалтер";
    o.settingsFile = folder.path / "settings.json";
    Session s(std::move(o));
    s.openForm();
    EXPECT_EQ(status(s), "Открытий: 1, Бухгалтер");
}

// The scripts find the add-in beside the processing file: the folder is
// everything up to the last "\" of ИспользуемоеИмяФайла.
TEST(SessionServices, TheAddInIsLoadedFromTheProcessingFilesFolder) {
    const char* body = R"(
    Путь = ИспользуемоеИмяФайла;
    Пока СтрДлина(Путь) > 0 И Прав(Путь, 1) <> "\" Цикл
        Путь = Лев(Путь, СтрДлина(Путь) - 1);
    КонецЦикла;
    Попытка
        ЗагрузитьВнешнююКомпоненту(Путь + "Nomvex.dll");
        Компонента = Новый("Addin.Nomvex");
        ЭлементыФормы.Статус.Заголовок = "Загружена: " + Компонента.НачатьПодготовку("data");
    Исключение
        ЭлементыФормы.Статус.Заголовок = "Внешняя компонента не загружена";
    КонецПопытки;)";
    for (bool present : {true, false}) {
        ScratchFolder folder;
        if (present) fs::copy_file(NOMVEX_MODULE, folder.path / "Nomvex.dll");
        SessionOptions o;
        o.model = opening(body, folder.path);
        o.generation = bsl::Generation::V81;
        o.processingFile = folder.path / "Проба.epf";
        Session s(std::move(o));
        s.openForm();
        EXPECT_EQ(status(s), present ? "Загружена: 0" : "Внешняя компонента не загружена")
            << (present ? "present" : "missing");
    }
}

// Sessions given one temporary folder share it, as a server's sessions do:
// each hands out names of its own there, and sees what the other wrote.
TEST(SessionServices, SessionsShareTheTemporaryFolderTheyAreGiven) {
    ScratchFolder folder;
    const char* body = R"(
    Имя = ПолучитьИмяВременногоФайла("xml");
    Запись = Новый ЗаписьXML;
    Запись.ОткрытьФайл(Имя);
    Запись.ЗаписатьНачалоЭлемента("проба");
    Запись.Закрыть();
    ЭлементыФормы.Статус.Заголовок = Имя + "|" + КаталогВременныхФайлов();)";
    std::vector<std::string> names;
    for (int run = 0; run < 2; ++run) {
        SessionOptions o;
        o.model = opening(body, folder.path);
        o.temporaryFolder = folder.path;
        Session s(std::move(o));
        s.openForm();
        names.push_back(status(s));
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        EXPECT_EQ(entry.path().extension(), ".xml") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2u);
    for (const auto& shown : names)
        EXPECT_NE(shown.find("|" + folder.path.string()), std::string::npos) << shown;

    SessionOptions missing;
    missing.model = opening("", folder.path);
    missing.temporaryFolder = folder.path / "нет";
    EXPECT_THROW(Session s(std::move(missing)), bsl::ui::SessionError);
}

TEST(SessionServices, ExtraAuthoritiesMustBeReadable) {
    ScratchFolder folder;
    SessionOptions o;
    o.model = opening("", folder.path);
    o.trustedCaFiles = {folder.path / "нет.pem"};
    try {
        Session s(std::move(o));
        FAIL() << "a missing CA file was accepted";
    } catch (const bsl::ui::SessionError& e) {
        EXPECT_NE(std::string(e.what()).find("нет.pem"), std::string::npos) << e.what();
    }
}

TEST(SessionServices, TheTrustStoreIsTheProcesssWhileTheSessionRuns) {
    ScratchFolder folder;
    const char* before = std::getenv("SSL_CERT_FILE");
    const std::string previous = before ? before : "";
    {
        SessionOptions o;
        o.model = opening("", folder.path);
        Session s(std::move(o));
        const char* during = std::getenv("SSL_CERT_FILE");
        ASSERT_NE(during, nullptr);
        EXPECT_EQ(fs::path(during).filename(), "trusted-ca.pem");
    }
    const char* after = std::getenv("SSL_CERT_FILE");
    EXPECT_EQ(after ? std::string(after) : std::string(), previous);
}

} // namespace

namespace {

// ВыбратьИзСписка and ВыбратьИзМеню of a form: the person's pick comes back
// as the list's item, a cancel as Неопределено.
TEST(SessionServices, FormListAndMenuChoices) {
    struct Case {
        const char* method;
        nlohmann::json answer;
        const char* status;
    };
    const Case cases[] = {
        {"ВыбратьИзСписка", "Второй", "2"},
        {"ВыбратьИзСписка", {{"index", 0}}, "1"},
        {"ВыбратьИзСписка", {{"cancel", true}}, "Неопределено"},
        {"ВыбратьИзМеню", "Второй", "2"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        SessionOptions o;
        o.model = opening(std::string(R"(
    Список = Новый СписокЗначений;
    Список.Добавить(1, "Первый");
    Список.Добавить(2, "Второй");
    Выбранный = ЭтаФорма.)") + c.method +
                              R"((Список, ЭлементыФормы.Статус, 2);
    ЭлементыФормы.Статус.Заголовок = ?(Выбранный = Неопределено, "Неопределено", Выбранный.Значение);)",
                          folder.path);
        o.generation = bsl::Generation::V82;
        o.answers = nlohmann::json::array({c.answer});
        Session s(std::move(o));
        s.openForm();
        EXPECT_EQ(status(s), c.status) << c.method << " " << c.answer.dump();
        auto choices = s.transcript().eventsOf("choice");
        ASSERT_EQ(choices.size(), 1u) << c.method;
        EXPECT_EQ(choices[0]["dialog"], c.method);
        EXPECT_EQ(choices[0]["items"], nlohmann::json::array({"Первый", "Второй"}));
    }
}

} // namespace

namespace {

// A managed session opens the processing's managed form: its server part
// runs when the form is made, its client part when it opens.
TEST(SessionServices, ManagedSessionOpensTheManagedForm) {
    bsl::session::SessionRun run =
        bsl::session::runSessionFile(std::string(SESSIONS_DIR) + "/example_managed.json");
    ASSERT_EQ(run.error, "");
    std::vector<std::string> labels;
    std::string opened;
    for (const auto& e : run.transcript) {
        if (e["event"] == "label") labels.push_back(e["text"].get<std::string>());
        if (e["event"] == "form-opened" && opened.empty()) opened = e["form"].get<std::string>();
    }
    EXPECT_EQ(opened, "ВнешняяОбработка.Пример.Форма.ФормаУправляемая");
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().rfind("ПриОткрытии: ", 0), 0u) << labels.front();
    EXPECT_EQ(labels.back(), "ПриИзменении: ПолеТекстСМС");
    EXPECT_EQ(run.transcript.back()["event"], "end");
}

TEST(SessionServices, ThereAreNoManagedFormsIn81) {
    ScratchFolder folder;
    SessionOptions o;
    o.model = opening("", folder.path);
    o.generation = bsl::Generation::V81;
    o.client = bsl::forms::ClientMode::Managed;
    EXPECT_THROW(Session s(std::move(o)), bsl::ui::SessionError);
}

} // namespace
