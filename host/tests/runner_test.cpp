// The command-line runner: runs the body, then the procedures asked for.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/wait.h>

namespace {

struct RunResult {
    std::string out;
    int status = 0;
};

class ScriptFile {
public:
    explicit ScriptFile(const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("bsl-run-test-" + std::to_string(::getpid()) + ".bsl")) {
        std::ofstream(path_) << text;
    }
    ~ScriptFile() { std::filesystem::remove(path_); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// memoryCapMb: a sanitized runner dies past this much memory instead of
// filling the machine's when a limit it should keep is broken.
RunResult run(const std::string& args, int memoryCapMb = 0) {
    std::string cmd = std::string(BSL_RUN_PATH) + " " + args + " 2>&1";
    if (memoryCapMb > 0)
        cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=" +
              std::to_string(memoryCapMb) + "\" " + cmd;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    RunResult r;
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), pipe.get()))
        r.out += buf.data();
    r.status = pclose(pipe.release());
    return r;
}

TEST(Runner, RunsBodyThenCalledProcedures) {
    ScriptFile f("Процедура Привет() Экспорт\n Сообщить(\"привет\");\nКонецПроцедуры\n"
                 "Сообщить(\"тело\");\n");
    RunResult r = run("--call Привет " + f.path());
    EXPECT_EQ(r.out, "тело\nпривет\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Runner, GenerationOptionRestrictsFunctions) {
    ScriptFile f("Сообщить(СтрНайти(\"аб\", \"б\"));\n");
    EXPECT_EQ(run(f.path()).out, "2\n");
    RunResult r = run("--generation 8.2 " + f.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Процедура или функция с указанным именем не определена (СтрНайти)"),
              std::string::npos);
}

TEST(Runner, RunsA77Module) {
    ScriptFile f("Процедура Вывести(Т) Далее\n"
                 "Процедура Показать() Вывести('31.01.2024' + 1); КонецПроцедуры\n"
                 "Процедура Вывести(Т) Сообщить(Т); КонецПроцедуры\n"
                 "Показать(); Вывести(12.5);\n");
    RunResult r = run("--generation 7.7 " + f.path());
    EXPECT_EQ(r.out, "01.02.2024\n12.5\n");
    EXPECT_EQ(r.status, 0);
    // the same text is not 8.x
    r = run("--generation 8.3 " + f.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("(2,30)}: Неверная константа типа Дата"), std::string::npos) << r.out;
}

TEST(Runner, ScriptErrorIsReportedNotACrash) {
    ScriptFile f("Сообщить(1);\nХ = 1 / 0;\n");
    RunResult r = run(f.path());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("(2)}: Деление на 0"), std::string::npos) << r.out;
}

// Both would take the host down without the limit: the first by filling
// memory item by item, the second by asking the C++ library for terabytes.
TEST(Runner, TooMuchMemoryIsTheScriptsError) {
    for (const char* text : {"Сообщить(1);\nА = Новый Массив(100000000000);\n",
                             "Сообщить(1);\nС = \"ab\"; Для Н = 1 По 40 Цикл С = С + С; "
                             "КонецЦикла;\n"}) {
        ScriptFile f(text);
        RunResult r = run(f.path(), 4096);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << text;
        EXPECT_EQ(r.out.rfind("1\n{bsl-run-test-", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("(2)}: Недостаточно памяти\n"), std::string::npos) << r.out;
    }
}

} // namespace
