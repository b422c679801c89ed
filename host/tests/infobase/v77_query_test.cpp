// The 7.7 query language over v77_fixture.json: texts with what walking
// their groups shows, what Выгрузить leaves in a table, and the texts the
// query refuses (Выполнить gives 0 and the message window says why).
#include "v77_harness.h"

namespace bsl::infobase::test77 {
namespace {

struct QueryCase {
    const char* name;
    const char* text;     // the query text
    const char* walk;     // statements after Выполнить(Текст) = 1
    const char* expected; // Сообщить lines joined by '\n'
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

// A query text as a string literal of the module, one line per line.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += "\"\"";
        else if (ch == '\n')
            out += "\n  |";
        else
            out += ch;
    }
    return out + "\"";
}

// Walks the first grouping, printing the variables named.
const char* const kByNumber = "Пока З.Группировка(1) = 1 Цикл Сообщить(З.Номер); КонецЦикла;";
const char* const kByRefAndNumber =
    "Пока З.Группировка(1) = 1 Цикл\n"
    "  Пока З.Группировка(2) = 1 Цикл Сообщить(\"\" + З.Ссылка + \" \" + З.Номер); КонецЦикла;\n"
    "КонецЦикла;";

const QueryCase kQueries[] = {
    // Items only (groups are what items are grouped in), ordered by the
    // grouped value; assumption (docs/infobase.md, "The 7.7 query
    // language"): entries marked for deletion take part by default.
    {"OneCatalogGroupedByAField", "Номер = Справочник.Клиенты.Телефон;\nГруппировка Номер;",
     kByNumber, "\n+79160000001\n+79160000003\n+79160000006\n+79210000004"},
    {"CommentsPeriodAndMarks",
     "//{{ЗАПРОС(Сформировать)\n"
     "Период с НачДата по КонДата; // catalogs have no period\n"
     "Обрабатывать НеПомеченныеНаУдаление;\n"
     "Номер = Справочник.Клиенты.Телефон;\n"
     "Группировка Номер;\n"
     "//}}ЗАПРОС",
     kByNumber, "\n+79160000001\n+79160000003\n+79210000004"},
    {"OnlyDeleted",
     "Обрабатывать ПомеченныеНаУдаление; Номер = Справочник.Клиенты.Телефон; Группировка Номер;",
     kByNumber, "+79160000006"},
    {"SeveralSourcesOneVariable",
     "Номер = Справочник.Клиенты.Телефон, Справочник.Сотрудники.Тел;\n"
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент, Справочник.Сотрудники.ТекущийЭлемент;\n"
     "Обрабатывать НеПомеченныеНаУдаление;\n"
     "Группировка Ссылка без групп;\nГруппировка Номер;",
     kByRefAndNumber,
     "Иванов Иван Иванович +79160000001\nКузнецова Мария +79160000003\n"
     "Петрова Анна +79160000003\nСмирнов Олег +79210000004\nОдиночка \n"
     "Директор Борис +79990000001\nКассир Вера +79990000002"},
    {"EqualValuesAreOneGroup",
     "Номер = Справочник.Клиенты.Телефон; Имя = Справочник.Клиенты.Наименование;\n"
     "Условие(Номер = \"+79160000003\");\nГруппировка Номер; Группировка Имя;",
     "Пока З.Группировка(\"номер\") = 1 Цикл\n"
     "  Сообщить(\"Номер \" + З.Номер);\n"
     "  Пока З.Группировка(\"Имя\") = 1 Цикл Сообщить(\"  \" + З.Имя); КонецЦикла;\n"
     "КонецЦикла;\n"
     "// assumption (docs/infobase.md, \"The 7.7 query language\"): past the end\n"
     "// the level starts over.\n"
     "Сообщить(З.Группировка(1));",
     "Номер +79160000003\n  Кузнецова Мария\n  Петрова Анна\n1"},
    {"ConditionOnTheCallersValue",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент, Справочник.Сотрудники.ТекущийЭлемент;\n"
     "Пол = Справочник.Клиенты.Пол, Справочник.Сотрудники.ПолСотрудника;\n"
     "Условие(Пол = ЗнПол);\nГруппировка Ссылка без групп;",
     "Пока З.Группировка(1) = 1 Цикл Сообщить(\"\" + З.Ссылка + \" \" + З.Пол); КонецЦикла;",
     "Кузнецова Мария Женский пол\nПетрова Анна Женский пол\nОдиночка Женский пол\n"
     "Кассир Вера Женский пол"},
    // A group in the list stands for everything in it, as Принадлежит has it.
    {"ConditionInAListWithGroups",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент;\n"
     "Условие(Ссылка В СписокКлиентов);\nГруппировка Ссылка без групп;",
     "Пока З.Группировка(1) = 1 Цикл Сообщить(З.Ссылка); КонецЦикла;",
     "Кузнецова Мария\nПетрова Анна\nСмирнов Олег"},
    {"ConditionsCombine",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент;\nПол = Справочник.Клиенты.Пол;\n"
     "Скидка = Справочник.Клиенты.Скидка;\n"
     "Условие((Пол = ЗнПол) и (Ссылка в СписокКлиентов));\n"
     "Условие(не (Скидка < 2) или (Скидка > 100));\nГруппировка Ссылка без групп;",
     "Пока З.Группировка(1) = 1 Цикл Сообщить(З.Ссылка); КонецЦикла;", "Кузнецова Мария"},
    {"FieldsThroughAReference",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент; Группа = Справочник.Клиенты.Родитель;\n"
     "ИмяГруппы = Справочник.Клиенты.Родитель.Наименование;\n"
     "Условие(ИмяГруппы = \"Центр\");\nГруппировка Группа без групп;\nГруппировка Ссылка без "
     "групп;",
     "Пока З.Группировка(1) = 1 Цикл\n"
     "  Сообщить(З.Группа.Наименование + \":\" + З.ИмяГруппы);\n"
     "  Пока З.Группировка(2) = 1 Цикл Сообщить(З.Ссылка.Код); КонецЦикла;\n"
     "КонецЦикла;",
     "Центр:Центр\n00004\n00005"},
    {"FunctionsPerGroupAndOverAll",
     "Номер = Справочник.Клиенты.Телефон; Скидка = Справочник.Клиенты.Скидка;\n"
     "Обрабатывать НеПомеченныеНаУдаление;\n"
     "Функция Всего = Сумма(Скидка); Функция Сколько = Количество(Скидка);\n"
     "Функция Наим = Минимум(Скидка); Функция Наиб = Максимум(Скидка);\n"
     "Группировка Номер;",
     "Сообщить(\"всего \" + З.Всего + \" \" + З.Сколько + \" \" + З.Наим + \" \" + З.Наиб);\n"
     "Пока З.Группировка(1) = 1 Цикл\n"
     "  Сообщить(З.Номер + \" \" + З.Всего + \" \" + З.Сколько + \" \" + З.Наим + \" \" + "
     "З.Наиб);\n"
     "КонецЦикла;",
     "всего 11 5 0 5\n 0 1 0 0\n+79160000001 5 1 5 5\n+79160000003 3 2 1 2\n"
     "+79210000004 3 1 3 3"},
    // The catalogs in the order the variables name them, each in its own order.
    {"UnorderedGroupsKeepTheRowsOrder",
     "Имя = Справочник.Сотрудники.Наименование, Справочник.Клиенты.Наименование;\n"
     "Обрабатывать НеПомеченныеНаУдаление;\nГруппировка Имя без упорядочивания;",
     "Пока З.Группировка(1) = 1 Цикл Сообщить(З.Имя); КонецЦикла;",
     "Директор Борис\nКассир Вера\nИванов Иван Иванович\nКузнецова Мария\nПетрова Анна\n"
     "Смирнов Олег\nОдиночка"},
    // A catalog's groups are records of the grouping, each before its
    // contents, its functions over all of them; `без групп` leaves them out.
    {"GroupingWithTheCatalogsGroups",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент; Скидка = Справочник.Клиенты.Скидка;\n"
     "Обрабатывать НеПомеченныеНаУдаление;\n"
     "Функция Всего = Сумма(Скидка);\nГруппировка Ссылка;",
     "Пока З.Группировка(1) = 1 Цикл\n"
     "  Сообщить(\"\" + З.Ссылка.Уровень() + \" \" + З.Ссылка + \" \" + З.Ссылка.ЭтоГруппа() + "
     "\" \" + З.Всего);\n"
     "КонецЦикла;",
     "1 Москва 1 8\n2 Иванов Иван Иванович 0 5\n2 Центр 1 3\n3 Кузнецова Мария 0 2\n"
     "3 Петрова Анна 0 1\n1 Питер 1 3\n2 Смирнов Олег 0 3\n1 Одиночка 0 0"},
    {"GroupsAsAnOuterLevel",
     "Ссылка = Справочник.Клиенты.ТекущийЭлемент; Номер = Справочник.Клиенты.Телефон;\n"
     "Условие(Номер <> \"\");\nОбрабатывать НеПомеченныеНаУдаление;\n"
     "Группировка Ссылка; Группировка Номер;",
     "Пока З.Группировка(1) = 1 Цикл\n"
     "  Сообщить(З.Ссылка);\n"
     "  Пока З.Группировка(2) = 1 Цикл Сообщить(\"  \" + З.Номер); КонецЦикла;\n"
     "КонецЦикла;",
     "Москва\n  +79160000001\n  +79160000003\nИванов Иван Иванович\n  +79160000001\nЦентр\n"
     "  +79160000003\nКузнецова Мария\n  +79160000003\nПетрова Анна\n  +79160000003\nПитер\n"
     "  +79210000004\nСмирнов Олег\n  +79210000004"},
    {"WithoutGroupingsTheVariablesReadTheFirstRow", "Номер = Справочник.Сотрудники.Тел;",
     "Сообщить(З.Номер);", "+79990000001"},
};

class V77Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(V77Queries, Walk) {
    const QueryCase& c = GetParam();
    Fixture& f = Fixture::get();
    std::string source = "Процедура Сформировать()\n"
                         "  ЗнПол = Перечисление.Пол.ЗначениеПоИдентификатору(\"Женский\");\n"
                         "  З = СоздатьОбъект(\"Запрос\");\n"
                         "  Текст = " +
                         literal(c.text) +
                         ";\n"
                         "  Если З.Выполнить(Текст) = 0 Тогда Сообщить(\"не выполнен\"); Возврат; "
                         "КонецЕсли;\n" +
                         c.walk +
                         "\nКонецПроцедуры\n"
                         "Сформировать();";
    Outcome r = f.run(source, {{"СписокКлиентов", f.list({f.entry("Клиенты", "Центр"),
                                                          f.entry("Клиенты", "Смирнов Олег")})}});
    EXPECT_EQ(r.error, "") << source;
    EXPECT_EQ(r.output, c.expected) << source;
}

INSTANTIATE_TEST_SUITE_P(V77, V77Queries, ::testing::ValuesIn(kQueries),
                         [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
    const char* name;
    const char* text;
    const char* message; // what the message window shows
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// assumption (docs/infobase.md, "The 7.7 query language"): the message
// window shows the error with its place in the text; Выполнить gives 0.
const RefusedCase kRefused[] = {
    {"UnknownCatalog", "Номер = Справочник.Нет.Телефон;", "{(1, 9)}: Справочник не найден \"Нет\""},
    {"UnknownField", "Номер = Справочник.Клиенты.Факс;",
     "{(1, 9)}: Поле не найдено \"Клиенты.Факс\""},
    {"NotACatalog", "Номер = Документ.Заказ.Номер;",
     "{(1, 9)}: Неверный источник данных \"Документ\""},
    {"NoVariables", "Обрабатывать Все;", "{(1, 18)}: В запросе не определено ни одной переменной"},
    {"MissingSemicolon", "Номер = Справочник.Клиенты.Телефон\nГруппировка Номер;",
     "{(2, 1)}: Синтаксическая ошибка \"Группировка\""},
    {"GroupingOfNoVariable", "Номер = Справочник.Клиенты.Телефон; Группировка Имя;",
     "{(1, 49)}: Переменная не определена \"Имя\""},
    {"RepeatedGrouping",
     "Номер = Справочник.Клиенты.Телефон; Группировка Номер; Группировка номер;",
     "{(1, 56)}: Повторная группировка \"номер\""},
    {"UnknownFunction", "Номер = Справочник.Клиенты.Телефон; Функция Ф = Медиана(Номер);",
     "{(1, 49)}: Неизвестная функция \"Медиана\""},
    {"CallerValueMissing", "Номер = Справочник.Клиенты.Телефон; Условие(Номер = НетТакой);",
     "Переменная не определена (НетТакой)"},
    {"InNeedsAList", "Номер = Справочник.Клиенты.Телефон; Условие(Номер В \"1\");",
     "{(1, 53)}: Ожидается список значений"},
    {"UnknownMarks", "Обрабатывать Некоторые; Номер = Справочник.Клиенты.Телефон;",
     "{(1, 1)}: Синтаксическая ошибка \"Некоторые\""},
    {"RepeatedVariable", "Номер = Справочник.Клиенты.Телефон; Номер = Справочник.Клиенты.Код;",
     "{(1, 37)}: Повторное определение переменной \"Номер\""},
    {"UnclosedCondition", "Номер = Справочник.Клиенты.Телефон; Условие(Номер = \"1\";",
     "{(1, 56)}: Синтаксическая ошибка \";\""},
};

// Nesting past what a text needs is refused, never a crash of the host.
// The list a condition names may be the running procedure's own.
TEST(V77QueryRun, ConditionOnALocalList) {
    Outcome r = Fixture::get().run(
        "Процедура Сформировать()\n"
        "  Спр = СоздатьОбъект(\"Справочник.Клиенты\");\n"
        "  Спр.НайтиПоНаименованию(\"Питер\");\n"
        "  Отбор = СоздатьОбъект(\"СписокЗначений\"); "
        "Отбор.ДобавитьЗначение(Спр.ТекущийЭлемент());\n"
        "  З = СоздатьОбъект(\"Запрос\");\n"
        "  З.Выполнить(\"Ссылка = Справочник.Клиенты.ТекущийЭлемент; Условие(Ссылка В Отбор); "
        "Группировка Ссылка без групп;\");\n"
        "  Пока З.Группировка(1) = 1 Цикл Сообщить(З.Ссылка); КонецЦикла;\n"
        "КонецПроцедуры\n"
        "Сформировать();");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "Смирнов Олег");
}

TEST(V77RefusedDeepNesting, IsAMessage) {
    for (const std::string& piece : {std::string("("), std::string("НЕ ")}) {
        std::string text = "Номер = Справочник.Клиенты.Телефон; Условие(";
        for (int i = 0; i < 100000; ++i)
            text += piece;
        Outcome r = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                       "Сообщить(З.Выполнить(" +
                                       literal(text) + "));");
        EXPECT_EQ(r.error, "");
        EXPECT_NE(r.output.find("Слишком сложное выражение\n0"), std::string::npos) << piece;
    }
}

class V77RefusedQueries : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(V77RefusedQueries, GiveZeroAndSayWhy) {
    const RefusedCase& c = GetParam();
    Outcome r = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                   "Сообщить(З.Выполнить(" +
                                   literal(c.text) + "));");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, std::string(c.message) + "\n0");
}

INSTANTIATE_TEST_SUITE_P(V77, V77RefusedQueries, ::testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace bsl::infobase::test77

namespace bsl::infobase::test77 {
namespace {

// A table as "columns | row; row", cells by their presentation.
std::string shown(const ValueTableObject& t) {
    std::string out;
    for (size_t c = 0; c < t.columns.size(); ++c)
        out += (c ? "," : "") + toUtf8(t.columns[c]->data.name);
    out += " |";
    for (const auto& row : t.rows) {
        out += " ";
        for (size_t c = 0; c < t.columns.size(); ++c)
            out += (c ? "," : "") + toUtf8(presentation(row->values[c]));
        out += ";";
    }
    return out;
}

struct UnloadCase {
    const char* name;
    const char* arguments; // after the table
    const char* expected;
};

void PrintTo(const UnloadCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kUnloadText =
    "Номер = Справочник.Клиенты.Телефон; Имя = Справочник.Клиенты.Наименование;\n"
    "Скидка = Справочник.Клиенты.Скидка;\n"
    "Условие(Скидка > 0);\n"
    "Функция Всего = Сумма(Скидка);\n"
    "Группировка Номер; Группировка Имя;";

// assumption (docs/infobase.md, "The 7.7 query language"): the columns are
// the groupings, with Флаг 1 the other variables, then the functions; a
// total row shows the groupings down to its own level.
const UnloadCase kUnloads[] = {
    {"GroupingsAndFunctionsTotalsAbove", "",
     "Номер,Имя,Всего | +79160000001,,5; +79160000001,Иванов Иван Иванович,5; +79160000003,,3; "
     "+79160000003,Кузнецова Мария,2; +79160000003,Петрова Анна,1; +79210000004,,3; "
     "+79210000004,Смирнов Олег,3;"},
    {"NoTotals", ", 0, 0",
     "Номер,Имя,Всего | +79160000001,Иванов Иван Иванович,5; +79160000003,Кузнецова Мария,2; "
     "+79160000003,Петрова Анна,1; +79210000004,Смирнов Олег,3;"},
    {"OtherVariablesToo", ", 1, 0",
     "Номер,Имя,Скидка,Всего | +79160000001,Иванов Иван Иванович,5,5; "
     "+79160000003,Кузнецова Мария,2,2; +79160000003,Петрова Анна,1,1; "
     "+79210000004,Смирнов Олег,3,3;"},
    {"TotalsBelow", ", 0, 2",
     "Номер,Имя,Всего | +79160000001,Иванов Иван Иванович,5; +79160000001,,5; "
     "+79160000003,Кузнецова Мария,2; +79160000003,Петрова Анна,1; +79160000003,,3; "
     "+79210000004,Смирнов Олег,3; +79210000004,,3;"},
    {"TotalsAboveAndBelow", ", 0, 3",
     "Номер,Имя,Всего | +79160000001,,5; +79160000001,Иванов Иван Иванович,5; +79160000001,,5; "
     "+79160000003,,3; +79160000003,Кузнецова Мария,2; +79160000003,Петрова Анна,1; "
     "+79160000003,,3; +79210000004,,3; +79210000004,Смирнов Олег,3; +79210000004,,3;"},
};

class V77Unload : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(V77Unload, FillsTheTable) {
    const UnloadCase& c = GetParam();
    Value table = makeValueTable();
    // What the table held before is replaced.
    static_cast<ValueTableObject&>(*table.asObject()).addColumn(u("Старая"), 0);
    Outcome r = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                   "З.Выполнить(" +
                                       literal(kUnloadText) +
                                       ");\n"
                                       "З.Выгрузить(ТЗ" +
                                       c.arguments + ");",
                                   {{"ТЗ", table}});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(shown(static_cast<ValueTableObject&>(*table.asObject())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(V77, V77Unload, ::testing::ValuesIn(kUnloads),
                         [](const auto& p) { return std::string(p.param.name); });

// The catalog's groups are total rows: shown only where totals are asked.
TEST(V77Unload, CatalogGroupsAreTotalRows) {
    const char* const text = "Ссылка = Справочник.Клиенты.ТекущийЭлемент;\n"
                             "Скидка = Справочник.Клиенты.Скидка; Условие(Скидка > 1);\n"
                             "Функция Всего = Сумма(Скидка); Группировка Ссылка;";
    struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {", 0, 0", "Ссылка,Всего | Иванов Иван Иванович,5; Кузнецова Мария,2; Смирнов Олег,3;"},
        {"", "Ссылка,Всего | Москва,7; Иванов Иван Иванович,5; Центр,2; Кузнецова Мария,2; "
             "Питер,3; Смирнов Олег,3;"},
        {", 0, 2", "Ссылка,Всего | Иванов Иван Иванович,5; Кузнецова Мария,2; Центр,2; Москва,7; "
                   "Смирнов Олег,3; Питер,3;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Value table = makeValueTable();
        Outcome r =
            Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                               "З.Выполнить(" +
                                   literal(text) + ");\nЗ.Выгрузить(ТЗ" + c.arguments + ");",
                               {{"ТЗ", table}});
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(shown(static_cast<ValueTableObject&>(*table.asObject())), c.expected);
    }
}

TEST(V77Unload, WithoutGroupingsEveryRowAndVariable) {
    Value table = makeValueTable();
    Outcome r = Fixture::get().run(
        "З = СоздатьОбъект(\"Запрос\");\n"
        "З.Выполнить(\"Номер = Справочник.Сотрудники.Тел; Имя = Справочник.Сотрудники.Код;\");\n"
        "З.Выгрузить(ТЗ);",
        {{"ТЗ", table}});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(shown(static_cast<ValueTableObject&>(*table.asObject())),
              "Номер,Имя | +79990000001,001; +79990000002,002;");
}

TEST(V77Unload, RefusesWhatIsNotATableAndABadTotalsMode) {
    Outcome notTable = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                          "З.Выполнить(\"Номер = Справочник.Сотрудники.Тел;\");\n"
                                          "З.Выгрузить(5);");
    EXPECT_EQ(notTable.error, "Несоответствие типов (параметр номер '1')");
    Outcome badMode = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                         "З.Выполнить(\"Номер = Справочник.Сотрудники.Тел;\");\n"
                                         "З.Выгрузить(ТЗ, 0, 4);",
                                         {{"ТЗ", makeValueTable()}});
    EXPECT_EQ(badMode.error, "Несоответствие типов (параметр номер '3')");
    Outcome notRun = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\nЗ.Группировка(1);");
    EXPECT_EQ(notRun.error, "Запрос не выполнен");
    Outcome noGroup = Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                                         "З.Выполнить(\"Номер = Справочник.Сотрудники.Тел;\");\n"
                                         "З.Группировка(\"Номер\");");
    EXPECT_EQ(noGroup.error, "Группировка не найдена");
}

// A result past HostSettings::maxItems rows is "Недостаточно памяти", an
// error of the script that Попытка catches, not a refused text; an empty
// result walks nothing and its variables read empty.
TEST(V77QueryRun, RowsBeyondTheHostsBoundAndAnEmptyResult) {
    HostSettings small;
    small.maxItems = 3;
    Outcome big =
        Fixture::get().run("З = СоздатьОбъект(\"Запрос\");\n"
                           "Попытка\n"
                           "  З.Выполнить(\"Номер = Справочник.Клиенты.Телефон;\");\n"
                           "Исключение\n"
                           "  Сообщить(\"ошибка\");\n"
                           "КонецПопытки;\n"
                           "Сообщить(З.Выполнить(\"Номер = Справочник.Сотрудники.Тел;\"));",
                           {}, small);
    EXPECT_EQ(big.error, "");
    EXPECT_EQ(big.output, "ошибка\n1");
    Outcome empty = Fixture::get().run(
        "З = СоздатьОбъект(\"Запрос\");\n"
        "З.Выполнить(\"Номер = Справочник.Сотрудники.Тел; Условие(Номер = \"\"нет\"\"); "
        "Функция Сколько = Количество(Номер); Группировка Номер;\");\n"
        "Сообщить(З.Группировка(1));\n"
        "Сообщить(\"[\" + З.Номер + \"]\");\n"
        "Сообщить(З.Сколько);");
    EXPECT_EQ(empty.error, "");
    EXPECT_EQ(empty.output, "0\n[]\n0");
}

// The recipient query of the send as the report builds it: a line break
// before each line, a tab before the variable and condition lines, sources
// joined by commas without blanks, the condition words with a blank before
// the bracket, the groupings' words in mixed case.
TEST(V77RecipientQuery, AsTheReportBuildsIt) {
    Fixture& f = Fixture::get();
    std::string text = "\n\tНомер = Справочник.Клиенты.Телефон,Справочник.Сотрудники.Тел;"
                       "\n\tСсылка = Справочник.Клиенты.ТекущийЭлемент,"
                       "Справочник.Сотрудники.ТекущийЭлемент;"
                       "\n\tПол = Справочник.Клиенты.Пол,Справочник.Сотрудники.ПолСотрудника;"
                       "\n\tУсловие (Пол = ЗнПол);"
                       "\n\tУсловие (Ссылка В СписокКлиентов);"
                       "\nГруппировка ссылка без Групп;"
                       "\nГруппировка номер;";
    Value table = makeValueTable();
    Outcome r = f.run("Процедура Отправить()\n"
                      "  ЗнПол = Перечисление.Пол.ЗначениеПоНомеру(2);\n"
                      "  Запрос = СоздатьОбъект(\"Запрос\");\n"
                      "  Если Запрос.Выполнить(ТекстЗапроса) = 0 Тогда Возврат; КонецЕсли;\n"
                      "  Запрос.Выгрузить(ТЗ, 1, 0);\n"
                      "КонецПроцедуры\n"
                      "Отправить();",
                      {{"ТекстЗапроса", Value::string(fromUtf8(text))},
                       {"ТЗ", table},
                       {"СписокКлиентов",
                        f.list({f.entry("Клиенты", "Москва"), f.entry("Сотрудники", "Кассир Вера"),
                                f.entry("Сотрудники", "Директор Борис")})}});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(shown(static_cast<ValueTableObject&>(*table.asObject())),
              "Ссылка,Номер,Пол | Кузнецова Мария,+79160000003,Женский пол; "
              "Петрова Анна,+79160000003,Женский пол; Кассир Вера,+79990000002,Женский пол;");
}

} // namespace
} // namespace bsl::infobase::test77
