// Scripts that ask for more memory than the host allows end with the error
// "Недостаточно памяти" at the statement that asked, never with a hang or a
// crash of the host, and Попытка catches it like any other error.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "script_harness.h"

namespace bsl::test {
namespace {

struct MemoryCase {
    const char* name;
    const char* source;
    int line; // where the error is reported
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

// A small limit, so that each case reaches it quickly.
HostSettings smallLimit() {
    HostSettings s;
    s.maxItems = 1000;
    return s;
}

class MemoryLimit : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimit, EndsWithOutOfMemoryAtTheStatement) {
    const MemoryCase& c = GetParam();
    Outcome o = runSnippet(c.source, smallLimit());
    EXPECT_EQ(o.error, "Недостаточно памяти") << c.source;
    EXPECT_EQ(o.line, c.line) << c.source;
}

// Every loop stops by itself a little past the limit, so that a missing
// check fails the case instead of filling the machine's memory.
const MemoryCase kRequests[] = {
    {"array_of_a_huge_size", "Сообщить(1);\nА = Новый Массив(100000000000);", 2},
    {"nested_arrays_together_too_large", "А = Новый Массив(10, 10);\nБ = Новый Массив(40, 30);", 2},
    {"string_doubled_in_place", "С = \"ab\";\nДля Н = 1 По 12 Цикл\n  С = С + С;\nКонецЦикла;", 3},
    {"string_doubled_into_another",
     "С = \"ab\";\nДля Н = 1 По 12 Цикл\n  Д = С + С;\n  С = Д;\nКонецЦикла;", 3},
    {"string_replace_growing",
     "С = \"аааааааааа\";\nДля Н = 1 По 10 Цикл\n  С = СтрЗаменить(С, \"а\", \"аа\");\n"
     "КонецЦикла;",
     3},
    {"string_concat_of_an_array",
     "М = Новый Массив(600);\nДля Н = 0 По 599 Цикл М[Н] = \"ab\"; КонецЦикла;\n"
     "С = СтрСоединить(М);",
     3},
    {"array_growing", "М = Новый Массив;\nДля Н = 1 По 2000 Цикл\n  М.Добавить(1);\nКонецЦикла;",
     3},
    {"array_inserting",
     "М = Новый Массив;\nДля Н = 1 По 2000 Цикл\n  М.Вставить(0, 1);\nКонецЦикла;", 3},
    {"value_table_rows",
     "Т = Новый ТаблицаЗначений;\nДля Н = 1 По 2000 Цикл Т.Добавить(); КонецЦикла;", 2},
    {"map_growing",
     "С = Новый Соответствие;\nДля Н = 1 По 2000 Цикл\n  С.Вставить(Н, Н);\nКонецЦикла;", 3},
    {"structure_growing",
     "С = Новый Структура;\nДля Н = 1 По 2000 Цикл\n  С.Вставить(\"К\" + Формат(Н, \"ЧГ=0\"));\n"
     "КонецЦикла;",
     3},
    {"value_list_growing",
     "С = Новый СписокЗначений;\nДля Н = 1 По 2000 Цикл С.Добавить(1); КонецЦикла;", 2},
};

INSTANTIATE_TEST_SUITE_P(Requests, MemoryLimit, ::testing::ValuesIn(kRequests),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MemoryLimit, RequestsWithinTheLimitWork) {
    Outcome o = runSnippet("А = Новый Массив(10, 100); С = \"\";\n"
                           "Для Н = 1 По 1000 Цикл С = С + \"x\"; КонецЦикла;\n"
                           "Сообщить(А[9].Количество()); Сообщить(СтрДлина(С));",
                           smallLimit());
    EXPECT_EQ(o.error, "") << o.description;
    EXPECT_EQ(o.output, "100\n1\u00A0000");
}

TEST(MemoryLimit, TryCatchesIt) {
    Outcome o = runSnippet("Попытка\n"
                           "  А = Новый Массив(100000000000);\n"
                           "Исключение\n"
                           "  Сообщить(ОписаниеОшибки());\n"
                           "КонецПопытки;\n"
                           "Сообщить(\"дальше\");",
                           smallLimit());
    EXPECT_EQ(o.error, "") << o.description;
    EXPECT_EQ(o.output, "{Тест(2)}: Недостаточно памяти\nдальше");
}

// Memory the C++ library fails to get, wherever a built-in asks for it.
void registerFailingAllocations(Interpreter& in) {
    in.globals().addFunction(
        GlobalFunction{U"НеХватает", U"", 0, 0, true, 0,
                       [](Interpreter&, Args) -> Value { throw std::bad_alloc(); }});
    in.globals().addFunction(
        GlobalFunction{U"СлишкомДлинно", U"", 0, 0, true, 0, [](Interpreter&, Args) -> Value {
                           throw std::length_error("basic_string::append");
                       }});
}

TEST(MemoryLimit, LibraryAllocationFailuresBecomeTheScriptError) {
    Outcome o = runSnippet("Функция Ф() Возврат СлишкомДлинно(); КонецФункции\n"
                           "Попытка\n"
                           "  Х = НеХватает();\n"
                           "Исключение\n"
                           "  Сообщить(ОписаниеОшибки());\n"
                           "КонецПопытки;\n"
                           "Х = Ф();",
                           HostSettings{}, registerFailingAllocations);
    EXPECT_EQ(o.output, "{Тест(3)}: Недостаточно памяти");
    EXPECT_EQ(o.error, "Недостаточно памяти");
    EXPECT_EQ(o.line, 1);
}

} // namespace
} // namespace bsl::test
