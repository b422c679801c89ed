// Запрос and its results as scripts use them, over query_fixture.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"

namespace bsl::infobase {
namespace {

struct ScriptRun {
    std::string output; // Сообщить lines
    std::string error;  // the error's description
    std::vector<Infobase::QueryRun> queries;
};

class QueryScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = (std::filesystem::path(::testing::TempDir()) /
                 ("query_objects_" + std::to_string(getpid()) + ".sqlite"))
                    .string();
        std::filesystem::remove(path_);
        ib_ = createInfobaseFromFile(QUERY_FIXTURE, path_);
    }
    static void TearDownTestSuite() {
        ib_.reset();
        std::error_code ignored; // a leftover temporary file is harmless
        std::filesystem::remove(path_, ignored);
    }

    static ScriptRun run(const std::string& source, HostSettings settings = {}) {
        ScriptRun out;
        ib_->onQuery = [&](const Infobase::QueryRun& q) { out.queries.push_back(q); };
        std::vector<std::string> lines;
        try {
            Interpreter in(settings);
            in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
            registerStandardLibrary(in);
            registerInfobase(in, ib_);
            auto module = in.instantiate(in.compile(fromUtf8(source), U"Тест"));
            in.run(*module);
        } catch (const ScriptError& e) {
            out.error = toUtf8(e.description());
        }
        ib_->onQuery = nullptr;
        for (size_t i = 0; i < lines.size(); ++i)
            out.output += (i ? "\n" : "") + lines[i];
        return out;
    }

    static std::shared_ptr<Infobase> ib_;
    static std::string path_;
};

std::shared_ptr<Infobase> QueryScripts::ib_;
std::string QueryScripts::path_;

// A result is bounded like any collection a script grows: past
// HostSettings::maxItems rows the script gets "Недостаточно памяти", which
// Попытка catches, and the host goes on.
TEST_F(QueryScripts, RowsBeyondTheHostsBoundAreOutOfMemory) {
    HostSettings small;
    small.maxItems = 2;
    ScriptRun r = run("Запрос = Новый Запрос(\"ВЫБРАТЬ к.Ссылка ИЗ Справочник.Клиенты КАК к\");\n"
                      "Попытка\n"
                      "  Запрос.Выполнить();\n"
                      "Исключение\n"
                      "  Сообщить(ОписаниеОшибки());\n"
                      "КонецПопытки;\n"
                      "Запрос.Текст = \"ВЫБРАТЬ ПЕРВЫЕ 2 к.Ссылка ИЗ Справочник.Клиенты КАК к\";\n"
                      "Сообщить(Запрос.Выполнить().Выбрать().Количество());",
                      small);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "{Тест(3)}: Недостаточно памяти\n2");
}

TEST_F(QueryScripts, SelectionWalksRowsWithColumnsByAlias) {
    ScriptRun r = run(
        "Запрос = Новый Запрос;\n"
        "Запрос.Текст = \"ВЫБРАТЬ к.Наименование КАК Имя, к.Родитель КАК Группа, к.Пол КАК Пол\n"
        "|ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В ИЕРАРХИИ (&Группы) И НЕ к.ЭтоГруппа\n"
        "|УПОРЯДОЧИТЬ ПО Имя\";\n"
        "Группы = Новый Массив; "
        "Группы.Добавить(Справочники.Клиенты.НайтиПоНаименованию(\"Центр\"));\n"
        "Запрос.УстановитьПараметр(\"Группы\", Группы);\n"
        "Результат = Запрос.Выполнить();\n"
        "Сообщить(Результат.Пустой());\n"
        "Выборка = Результат.Выбрать();\n"
        "Сообщить(Выборка.Количество());\n"
        "Пока Выборка.Следующий() Цикл\n"
        "  Сообщить(Выборка.Имя + \" / \" + Выборка.Группа + \" / \" + Выборка.Получить(2) + \" / "
        "\" "
        "+ (Выборка.Пол = Перечисления.Пол.Женский));\n"
        "КонецЦикла;\n"
        "Сообщить(Выборка.Следующий());");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "Нет\n2\nКузнецова Мария Петровна / Арбат / Женский / Да\n"
                        "Сидорова Анна / Центр / Женский / Да\nНет");
}

TEST_F(QueryScripts, UnloadGivesAValueTableAndColumnsAreNamed) {
    ScriptRun r =
        run("Запрос = Новый Запрос(\"SELECT f.Description AS Name, r.Телефон AS Phone FROM "
            "Catalog.ФизЛица AS f LEFT JOIN InformationRegister.Телефоны AS r ON r.Объект = f.Ref "
            "ORDER BY Name, Phone\");\n"
            "Результат = Запрос.Выполнить();\n"
            "Для Каждого К Из Результат.Колонки Цикл Сообщить(К.Имя); КонецЦикла;\n"
            "Т = Результат.Выгрузить();\n"
            "Сообщить(Т.Количество());\n"
            "Сообщить(Т[0].Name + \" \" + (Т[0].Phone = NULL));\n"
            "Сообщить(Т.Колонки[1].Имя + \" \" + Т[3].Phone);");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "Name\nPhone\n4\nБез Телефона Да\nPhone +79030000011");
}

TEST_F(QueryScripts, EmptyResult) {
    ScriptRun r =
        run("З = Новый Запрос(\"ВЫБРАТЬ ф.Ссылка ИЗ Справочник.ФизЛица КАК ф ГДЕ ЛОЖЬ\");\n"
            "Р = З.Выполнить(); Сообщить(Р.Пустой()); Сообщить(Р.Выбрать().Следующий());\n"
            "Сообщить(Р.Выгрузить().Количество());");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "Да\nНет\n0");
}

TEST_F(QueryScripts, EveryExecutionIsObservedWithItsParameters) {
    ScriptRun r = run("З = Новый Запрос(\"ВЫБРАТЬ 1 КАК А ГДЕ &П = 1\");\n"
                      "З.УстановитьПараметр(\"П\", 1); З.Выполнить();\n"
                      "З.Параметры.Вставить(\"П\", 2); З.Текст = \"ВЫБРАТЬ &П КАК А\"; "
                      "Т = З.Выполнить().Выгрузить(); Сообщить(Т[0].А);");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "2");
    ASSERT_EQ(r.queries.size(), 2u);
    EXPECT_EQ(toUtf8(r.queries[0].text), "ВЫБРАТЬ 1 КАК А ГДЕ &П = 1");
    EXPECT_EQ(toUtf8(r.queries[1].text), "ВЫБРАТЬ &П КАК А");
    ASSERT_EQ(r.queries[1].parameters.size(), 1u);
    EXPECT_EQ(toUtf8(r.queries[1].parameters[0].first), "П");
    EXPECT_EQ(r.queries[1].parameters[0].second.asNumber(), Decimal(2));
}

// The error names the place in the query text; the script sees it at the
// line of Выполнить() and may catch it.
TEST_F(QueryScripts, ErrorsRaiseAtExecuteWithThePlaceInTheText) {
    ScriptRun r =
        run("З = Новый Запрос(\"ВЫБРАТЬ\n|  к.Телефонн\n|ИЗ Справочник.Клиенты КАК к\");\n"
            "Попытка З.Выполнить(); Исключение Сообщить(ОписаниеОшибки()); КонецПопытки;\n"
            "З.Выполнить();");
    EXPECT_EQ(r.output, "{Тест(4)}: {(2, 3)}: Поле не найдено \"к.Телефонн\"");
    EXPECT_EQ(r.error, "{Тест(5)}: {(2, 3)}: Поле не найдено \"к.Телефонн\"");
    EXPECT_EQ(r.queries.size(), 2u); // a failing query is observed too
}

TEST_F(QueryScripts, SelectionNeedsNextBeforeReading) {
    ScriptRun r = run("В = Новый Запрос(\"ВЫБРАТЬ 1 КАК А\").Выполнить().Выбрать(); Х = В.А;");
    EXPECT_EQ(r.error, "{Тест(1)}: Не выбрана строка выборки: вызовите Следующий()");
}

} // namespace
} // namespace bsl::infobase
