// External components from scripts: loading through the session's class
// store, Новый by ProgID, members by name, values both ways, reports as the
// platform shows them, failures as the platform gives them, and Done at the
// last release.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bsl/core/conversions.h"
#include "platform/addins/register_addins.h"
#include "platform/ui/transcript.h"
#include "script_harness.h"

namespace bsl::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A session folder of its own per test, holding the components as an
// external processing's folder holds Nomvex.dll, and the class store.
class AddInsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ =
            fs::path(SESSIONS_FOLDER) / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(NOMVEX_MODULE, folder_ / "Nomvex.dll");
        fs::copy_file(PROBE_MODULE, folder_ / "Probe.dll");
        fs::copy_file(NO_EXPORTS_MODULE, folder_ / "NoExports.dll");
    }

    // Runs a module; "%DIR%" in it stands for the session folder with its
    // trailing separator, as scripts build the component's path.
    Outcome run(const std::string& source) {
        transcript_ = std::make_shared<ui::Transcript>();
        HostSettings settings;
        settings.generation = Generation::V82;
        return runSnippet(replaceAll(source, "%DIR%", folder_.string() + "/"), settings,
                          [&](Interpreter& in) {
                              in.services().provide(transcript_);
                              addins::registerAddIns(in, folder_);
                              prepare(in);
                          });
    }
    virtual void prepare(Interpreter&) {}

    fs::path folder_;
    std::shared_ptr<ui::Transcript> transcript_;
};

// ---------------------------------------------------------------- loading

struct LoadCase {
    const char* name;
    const char* file; // what the script loads, under the session folder
    const char* expectedError;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadTest : public AddInsTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, RefusedAsThePlatformRefuses) {
    std::ofstream(folder_ / "Text.dll") << "not a module at all";
    const auto& c = GetParam();
    const Outcome out = run(std::string("ЗагрузитьВнешнююКомпоненту(\"%DIR%") + c.file + "\");");
    EXPECT_EQ(out.error, c.expectedError);
}

// Assumed: every kind of load failure gives the one context-method error.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(LoadCase{"Missing", "Absent.dll",
                               "Ошибка при вызове метода контекста (ЗагрузитьВнешнююКомпоненту)"},
                      LoadCase{"NotAModule", "Text.dll",
                               "Ошибка при вызове метода контекста (ЗагрузитьВнешнююКомпоненту)"},
                      LoadCase{"NoEntryPoints", "NoExports.dll",
                               "Ошибка при вызове метода контекста (ЗагрузитьВнешнююКомпоненту)"},
                      LoadCase{"Folder", "",
                               "Ошибка при вызове метода контекста (ЗагрузитьВнешнююКомпоненту)"}),
    [](const auto& generated) { return std::string(generated.param.name); });

TEST_F(AddInsTest, FailuresAreCaughtAndTheProcessingGoesOn) {
    const Outcome out = run(R"(
Попытка
    ЗагрузитьВнешнююКомпоненту("%DIR%Absent.dll");
    Сообщить("загружена");
Исключение
    Сообщить("не загружена: " + ОписаниеОшибки());
КонецПопытки;
Попытка
    Номвекс = Новый("Addin.Nomvex");
Исключение
    Номвекс = -1;
    Сообщить(ОписаниеОшибки());
КонецПопытки;
Сообщить(Номвекс);)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "не загружена: {Тест(3)}: Ошибка при вызове метода контекста "
                          "(ЗагрузитьВнешнююКомпоненту)\n"
                          "{Тест(9)}: Тип не определен (Addin.Nomvex)\n"
                          "-1");
}

TEST_F(AddInsTest, RegistersInTheSessionStoreAndCreatesByProgIdInAnyCase) {
    const Outcome out = run(R"(
Результат = ЗагрузитьВнешнююКомпоненту("%DIR%Nomvex.dll");
Первый = Новый("Addin.Nomvex");
Второй = Новый("ADDIN.NOMVEX");
Сообщить(Строка(Результат) + " " + ТипЗнч(Первый) + " " + (Первый = Второй));
Сообщить(ТипЗнч(Второй) = Тип("addin.nomvex"));)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "Да AddIn.Nomvex Нет\nДа");
    // The component wrote its five keys into the session's store, naming
    // the copy the script loaded.
    const std::string store = readFile(folder_ / "classes_root.reg");
    // (The store writes a backslash of a key as two.)
    EXPECT_NE(store.find("AddIn.Nomvex\\\\Clsid\t={5F578555-0ECF-4472-B8D0-ADDA28A52B1F}"),
              std::string::npos)
        << store;
    EXPECT_NE(store.find("InprocServer32\t=" + (folder_ / "Nomvex.dll").string()),
              std::string::npos)
        << store;
}

// A class whose registration is gone by the time Новый runs is not a type.
class UnregisteredTest : public AddInsTest {
    void prepare(Interpreter& in) override {
        const fs::path store = folder_ / "classes_root.reg";
        in.globals().addFunction(GlobalFunction{u("ЗабытьРегистрацию"), u("ForgetRegistration"), 0,
                                                0, false, 0, [store](Interpreter&, Args) {
                                                    fs::remove(store);
                                                    return Value();
                                                }});
    }
};

TEST_F(UnregisteredTest, ClassNotRegisteredIsNoType) {
    const Outcome out = run(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Nomvex.dll");
ЗабытьРегистрацию();
Объект = Новый("AddIn.Nomvex");)");
    EXPECT_EQ(out.error, "Тип не определен (AddIn.Nomvex)");
}

// ---------------------------------------------------------------- the add-in over HTTP

class GatewayTest : public AddInsTest {
protected:
    std::string accountUrl() {
        const char* fixture = std::getenv("ADDINS_GATEWAY_FIXTURE");
        if (!fixture) {
            ADD_FAILURE() << "ADDINS_GATEWAY_FIXTURE names no gateway (run through ctest)";
            return "";
        }
        std::istringstream ports(readFile(fs::path(fixture) / "ports.txt"));
        std::string line;
        while (std::getline(ports, line))
            if (line.rfind("account=", 0) == 0)
                return "http://127.0.0.1:" + line.substr(8) + "/API/XML/receivedArenda.php";
        ADD_FAILURE() << "the gateway fixture has no account port";
        return "";
    }
};

TEST_F(GatewayTest, RequestBuiltByMembersPostedAndAnswerRead) {
    const std::string url = accountUrl();
    ASSERT_FALSE(url.empty());
    const Outcome out = run(replaceAll(R"(
Процедура Запрос(Номвекс, Пароль)
    Номвекс.НачатьПодготовку("data");
    Номвекс.ДобавитьНоду("login", "demo", "", "");
    Номвекс.ДобавитьНоду("password", Пароль, "", "");
    Номвекс.AddNode("app", "1C", "", "");
КонецПроцедуры
ЗагрузитьВнешнююКомпоненту("%DIR%Nomvex.dll");
Номвекс = Новый("Addin.Nomvex");
Запрос(Номвекс, "demo-password");
Сообщить(Номвекс.Пост("%URL%"));
Сообщить(Номвекс.ПолучитьНоду("code", ""));
Запрос(Номвекс, "неверный");
Сообщить(Номвекс.Post("%URL%"));
Сообщить(Номвекс.ПолучитьНоду("code", "") + " " + Номвекс.GetNode("descr", ""));)",
                                       "%URL%", url));
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "1\n1\n1\n4 Неверный логин или пароль");
}

// ---------------------------------------------------------------- members and values

struct ScriptCase {
    const char* name;
    const char* body; // after Объект = Новый("AddIn.Probe")
    const char* output;
    const char* error = "";
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbeTest : public AddInsTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ProbeTest, AsThePlatformDoes) {
    const auto& c = GetParam();
    const Outcome out = run(std::string("ЗагрузитьВнешнююКомпоненту(\"%DIR%Probe.dll\");\n"
                                        "Объект = Новый(\"AddIn.Probe\");\n") +
                            c.body);
    EXPECT_EQ(out.output, c.output);
    EXPECT_EQ(out.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProbeTest,
    ::testing::Values(
        // What kind of VARIANT each value of the script arrives as.
        ScriptCase{"KindsPassed",
                   "Сообщить(Объект.ВидЗначения(Неопределено)); Сообщить(Объект.ВидЗначения(Null));"
                   "Сообщить(Объект.ВидЗначения(5)); Сообщить(Объект.ВидЗначения(-2147483648));"
                   "Сообщить(Объект.ВидЗначения(2147483648)); Сообщить(Объект.ВидЗначения(2.5));"
                   "Сообщить(Объект.ВидЗначения(\"т\")); Сообщить(Объект.ВидЗначения(Истина));"
                   "Сообщить(Объект.ВидЗначения('20240131'));",
                   "0\n1\n3\n3\n5\n5\n8\n11\n7"},
        // Values come back as they went.
        ScriptCase{"RoundTrips",
                   "Сообщить(Объект.Эхо(\"строка 𝄞\") = \"строка 𝄞\");"
                   "Сообщить(Объект.Эхо(12345.678) = 12345.678);"
                   "Сообщить(Объект.Эхо(-0.001) = -0.001);"
                   "Сообщить(Объект.Эхо(Ложь) = Ложь);"
                   "Сообщить(Объект.Эхо('20240131235959') = '20240131235959');"
                   "Сообщить(Объект.Эхо('18500101120000') = '18500101120000');"
                   "Сообщить(Объект.Эхо(Неопределено) = Неопределено);"
                   "Сообщить(Объект.Эхо(Null) = Null);",
                   "Да\nДа\nДа\nДа\nДа\nДа\nДа\nДа"},
        ScriptCase{"ObjectsAreNoArgument", "Объект.Эхо(Новый Массив);", "",
                   "Неверный тип параметра (1)"},
        // A parameter left out arrives as "use the default".
        ScriptCase{"MissingArgumentIsEmpty", "Сообщить(Объект.ВидЗначения());", "0"},
        ScriptCase{"TooManyArguments", "Объект.Эхо(1, 2);", "",
                   "Слишком много фактических параметров"},
        ScriptCase{"PropertyWrittenAndRead",
                   "Объект.Значение = 7.25; Сообщить(Объект.Value + 1);"
                   "Объект.value = \"x\";",
                   "8,25", "Поле объекта не обнаружено (value)"},
        ScriptCase{"ReadOnlyProperty", "Сообщить(Объект.ТолькоЧтение); Объект.ReadOnly = 1;", "42",
                   "Поле объекта недоступно для записи (ReadOnly)"},
        ScriptCase{"WriteOnlyProperty", "Х = Объект.Журнал;", "",
                   "Поле объекта недоступно для чтения (Журнал)"},
        ScriptCase{"UnknownMethod", "Объект.Нет();", "", "Метод объекта не обнаружен (Нет)"},
        ScriptCase{"NamesAreTheComponents", "Объект.эхо(1);", "",
                   "Метод объекта не обнаружен (эхо)"},
        ScriptCase{"StatusLineIsNotAMessage", "Объект.Строка(\"идёт отправка\");", ""},
        ScriptCase{"ProcedureAsStatement", "Объект.Procedure();", "> Probe: Процедура выполнена"},
        ScriptCase{"ProcedureAsFunction", "Х = Объект.Процедура();", "",
                   "Использование процедуры в качестве функции (Процедура)"}),
    [](const auto& generated) { return std::string(generated.param.name); });

// ---------------------------------------------------------------- reports

struct ReportCase {
    const char* name;
    int code;
    bool failing;
    const char* line; // the message-window line, "" for a box
    bool box;         // a warning box titled "Probe"
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportTest : public AddInsTest, public ::testing::WithParamInterface<ReportCase> {};

// Assumed, as the technology's description puts it: boxes for the three
// MSGBOX kinds, a marked line for the others, a code outside the table shown
// by number; a failing scode makes the statement fail after the report is
// shown, with the description as the error.
TEST_P(ReportTest, ShownThenTheStatementGoesOnOrFails) {
    const auto& c = GetParam();
    const Outcome out = run("ЗагрузитьВнешнююКомпоненту(\"%DIR%Probe.dll\");\n"
                            "Объект = Новый(\"AddIn.Probe\");\n"
                            "Попытка\n"
                            "    Сообщить(\"вернул \" + Объект.Сообщить(" +
                            std::to_string(c.code) + ", " + (c.failing ? "Истина" : "Ложь") +
                            ", \"текст отчёта\"));\n"
                            "Исключение\n"
                            "    Сообщить(\"ошибка \" + ОписаниеОшибки());\n"
                            "КонецПопытки;");
    std::string expected = c.line;
    if (!expected.empty()) expected += "\n";
    expected += c.failing ? "ошибка {Тест(4)}: текст отчёта" : "вернул 1";
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, expected);
    const auto warnings = transcript_->eventsOf("warning");
    if (c.box) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(
            warnings[0],
            (nlohmann::json{{"event", "warning"}, {"text", "текст отчёта"}, {"title", "Probe"}}));
    } else {
        EXPECT_TRUE(warnings.empty()) << warnings.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportTest,
    ::testing::Values(ReportCase{"None", 1000, false, "Probe: текст отчёта", false},
                      ReportCase{"Ordinary", 1001, false, "> Probe: текст отчёта", false},
                      ReportCase{"Attention", 1002, false, "! Probe: текст отчёта", false},
                      ReportCase{"Important", 1003, false, "!! Probe: текст отчёта", false},
                      ReportCase{"VeryImportant", 1004, false, "!!! Probe: текст отчёта", false},
                      ReportCase{"Info", 1005, false, "i Probe: текст отчёта", false},
                      ReportCase{"Fail", 1006, false, "!!! Probe: текст отчёта", false},
                      ReportCase{"FailFailing", 1006, true, "!!! Probe: текст отчёта", false},
                      ReportCase{"OrdinaryFailing", 1001, true, "> Probe: текст отчёта", false},
                      ReportCase{"BoxAttention", 1007, false, "", true},
                      ReportCase{"BoxInfo", 1008, false, "", true},
                      ReportCase{"BoxFailFailing", 1009, true, "", true},
                      ReportCase{"OutsideTheTable", 1234, false,
                                 "Probe: текст отчёта (Код ошибки = 1234)", false}),
    [](const auto& generated) { return std::string(generated.param.name); });

// The add-in's own report (wCode 1006, scode E_FAIL) reaches the message
// window and fails the statement; the object stays usable.
TEST_F(AddInsTest, AddInsOwnReportFailsTheStatement) {
    const Outcome out = run(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Nomvex.dll");
Номвекс = Новый("Addin.Nomvex");
Попытка
    Номвекс.ДобавитьНоду("login", "demo", "", "");
Исключение
    Сообщить(ОписаниеОшибки());
КонецПопытки;
Номвекс.НачатьПодготовку("data");
Номвекс.ДобавитьНоду("login");
Сообщить(Номвекс.ПолучитьНоду("code"));)");
    EXPECT_EQ(out.output, "!!! Nomvex: Документ запроса не создан: сначала вызовите "
                          "НачатьПодготовку\n"
                          "{Тест(5)}: Документ запроса не создан: сначала вызовите "
                          "НачатьПодготовку\n"
                          "!!! Nomvex: Ответ сервера ещё не получен: сначала вызовите Пост");
    // Arguments left out reach the add-in as empty values, and it answers
    // with its own message.
    EXPECT_EQ(out.error, "Ответ сервера ещё не получен: сначала вызовите Пост");
    EXPECT_EQ(out.line, 11);
}

// ---------------------------------------------------------------- life

// The probe notes "Init" when told its journal, then Done and its destruction.
class JournalTest : public AddInsTest {
protected:
    fs::path journal() const { return folder_ / "journal.txt"; }
    void prepare(Interpreter& in) override {
        const fs::path file = journal();
        in.globals().addFunction(
            GlobalFunction{u("Журнал"), u("Journal"), 0, 0, true, 0, [file](Interpreter&, Args) {
                               std::string text = readFile(file);
                               for (auto& c : text)
                                   if (c == '\n') c = ' ';
                               return Value::string(fromUtf8(text));
                           }});
    }
};

TEST_F(JournalTest, DoneAtTheLastReleaseThenTheObjectGoes) {
    const Outcome out = run(replaceAll(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll");
Объект = Новый("AddIn.Probe");
Объект.Журнал = "%JOURNAL%";
Копия = Объект;
Объект = -1;
Сообщить(Журнал());
Копия = "";
Сообщить(Журнал());)",
                                       "%JOURNAL%", journal().string()));
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "Init \nInit Done destroyed ");
}

TEST_F(AddInsTest, StatusLineReachesTheTranscript) {
    const Outcome out = run(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll");
Объект = Новый("AddIn.Probe");
Объект.Строка("идёт отправка");
Объект.Строка(Неопределено);)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(transcript_->eventsOf("state"),
              (nlohmann::json{{{"event", "state"}, {"text", "идёт отправка"}},
                              {{"event", "state"}, {"text", ""}}}));
}

TEST_F(AddInsTest, InitFailingByResultOrByReport) {
    const Outcome out = run(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll");
Попытка
    Объект = Новый("AddIn.ProbeInitFails");
Исключение
    Сообщить(ОписаниеОшибки());
КонецПопытки;
Попытка
    Объект = Новый("AddIn.ProbeInitReports");
Исключение
    Сообщить(ОписаниеОшибки());
КонецПопытки;)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "{Тест(4)}: Ошибка при вызове конструктора (AddIn.ProbeInitFails)\n"
                          "!!! Probe: Init не удался\n"
                          "{Тест(9)}: Ошибка при вызове конструктора (AddIn.ProbeInitReports)");
}

// ---------------------------------------------------------------- 7.7

// 7.7 loads a component as 8.x does, but answers 1 or 0 and never raises;
// the object comes from СоздатьОбъект("AddIn.<Имя>") in any letter case.
class AddIns77Test : public AddInsTest {
protected:
    Outcome run77(const std::string& source) {
        transcript_ = std::make_shared<ui::Transcript>();
        HostSettings settings;
        settings.generation = Generation::V77;
        const fs::path file = folder_ / "journal.txt";
        return runSnippet(
            replaceAll(replaceAll(source, "%DIR%", folder_.string() + "/"), "%JOURNAL%",
                       file.string()),
            settings, [&](Interpreter& in) {
                in.services().provide(transcript_);
                addins::registerAddIns(in, folder_);
                in.globals().addFunction(GlobalFunction{u("Журнал"), u("Journal"), 0, 0, true, 0,
                                                        [file](Interpreter&, Args) {
                                                            std::string text = readFile(file);
                                                            for (auto& c : text)
                                                                if (c == '\n') c = ' ';
                                                            return Value::string(fromUtf8(text));
                                                        }});
                // The generic creator makes any registered type by its name;
                // until the library's own is in every build, the test's does
                // the same look-up.
                if (!in.globals().findFunction(foldName(u("СоздатьОбъект"))))
                    in.globals().addFunction(GlobalFunction{
                        u("СоздатьОбъект"), u("CreateObject"), 1, 1, true, 0,
                        [](Interpreter& i, Args a) {
                            const Str name = presentation(a[0]);
                            const Constructor* make = i.globals().findConstructor(foldName(name));
                            if (!make) raise(u("Неизвестный тип объекта (") + name + U")");
                            return (*make)(i, Args());
                        }});
            });
    }
};

TEST_F(AddIns77Test, LoadAnswersOneOrZeroAndCreatesInAnyCase) {
    const Outcome out = run77(R"(
Сообщить(ЗагрузитьВнешнююКомпоненту("%DIR%Absent.dll"));
Сообщить(ЗагрузитьВнешнююКомпоненту("%DIR%NoExports.dll"));
Сообщить(ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll"));
Объект = СоздатьОбъект("addin.PROBE");
Сообщить(Объект.Эхо("эхо"));
Попытка
    Нет = СоздатьОбъект("AddIn.Отсутствует");
Исключение
    Сообщить("не создан");
КонецПопытки;)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "0\n0\n1\nэхо\nне создан");
}

TEST_F(AddIns77Test, DoneWhenTheLastReferenceGoes) {
    const Outcome out = run77(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll");
Номвекс = СоздатьОбъект("AddIn.Probe");
Номвекс.Журнал = "%JOURNAL%";
Номвекс = -1;
Сообщить(Журнал());)");
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "Init Done destroyed ");
}

// assumption (docs/platform-services.md, "External components in 7.7"): the
// kinds become the message window's markers; boxes stay warning boxes.
TEST_F(AddIns77Test, ReportsShowTheirKindAsTheMarker) {
    const Outcome out = run77(R"(
ЗагрузитьВнешнююКомпоненту("%DIR%Probe.dll");
Объект = СоздатьОбъект("AddIn.Probe");
Объект.Сообщить(1000, 0, "без значка");
Объект.Сообщить(1001, 0, "обычное");
Объект.Сообщить(1002, 0, "внимание");
Объект.Сообщить(1005, 0, "сведения");
Объект.Сообщить(1006, 0, "сбой");
Объект.Сообщить(1008, 0, "окно");)");
    EXPECT_EQ(out.error, "");
    auto line = [](const char* text, const char* marker) {
        nlohmann::json e = {{"event", "message"}, {"text", std::string("Probe: ") + text}};
        if (marker) e["marker"] = marker;
        return e;
    };
    EXPECT_EQ(
        transcript_->events(),
        nlohmann::json::array({line("без значка", nullptr),
                               line("обычное", "."),
                               line("внимание", "!"),
                               line("сведения", "I"),
                               line("сбой", "!!!"),
                               {{"event", "warning"}, {"text", "окно"}, {"title", "Probe"}}}));
}

} // namespace
} // namespace bsl::test
