// What each platform generation has: regions, directives and the 8.3 string functions.
#include <gtest/gtest.h>

#include "bsl/lang/lexer.h"
#include "script_harness.h"

namespace bsl::test {
namespace {

struct GenerationCase {
    const char* name;
    const char* source;
    Generation generation;
    const char* error; // empty: runs
};

class Generations : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(Generations, HaveWhatCameWithThem) {
    const auto& c = GetParam();
    Outcome o = runSnippet(c.source, c.generation);
    EXPECT_EQ(o.error, c.error) << c.source;
}

const GenerationCase kCases[] = {
    {"regions_in_83", "#Область А\n#КонецОбласти", Generation::V83, ""},
    {"no_regions_in_82", "#Область А\n#КонецОбласти", Generation::V82,
     "Неизвестная инструкция препроцессора #Область"},
    {"no_regions_in_81", "#Region А\n#EndRegion", Generation::V81,
     "Неизвестная инструкция препроцессора #Region"},
    {"strfind_in_83", "Х = СтрНайти(\"а\", \"а\");", Generation::V83, ""},
    {"no_strfind_in_82", "Х = СтрНайти(\"а\", \"а\");", Generation::V82,
     "Процедура или функция с указанным именем не определена (СтрНайти)"},
    {"no_strsplit_in_81", "Х = StrSplit(\"а\", \",\");", Generation::V81,
     "Процедура или функция с указанным именем не определена (StrSplit)"},
    {"no_strtemplate_in_82", "Х = СтрШаблон(\"а\");", Generation::V82,
     "Процедура или функция с указанным именем не определена (СтрШаблон)"},
    {"find_everywhere", "Х = Найти(\"а\", \"а\");", Generation::V81, ""},
    {"preprocessor_if_in_81", "#Если Клиент Тогда\n#КонецЕсли", Generation::V81, ""},
    {"directives_in_82", "&НаКлиенте\nПроцедура П() КонецПроцедуры", Generation::V82, ""},
    {"no_directives_in_81", "&НаКлиенте\nПроцедура П() КонецПроцедуры", Generation::V81,
     "Директивы компиляции не поддерживаются"},
};

INSTANTIATE_TEST_SUITE_P(Table, Generations, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(GenerationTable, ParsesHostOption) {
    EXPECT_EQ(parseGeneration("7.7"), Generation::V77);
    EXPECT_EQ(parseGeneration("8.1"), Generation::V81);
    EXPECT_EQ(parseGeneration("8.3"), Generation::V83);
    EXPECT_EQ(parseGeneration("9.0"), std::nullopt);
    EXPECT_EQ(parseGeneration("77"), std::nullopt);
    EXPECT_EQ(generationName(Generation::V77), "7.7");
    EXPECT_EQ(dialectOf(Generation::V77), Dialect::V77);
    EXPECT_EQ(dialectOf(Generation::V81), Dialect::V8);
}

// 7.7 is the oldest generation but not a subset of 8.x: "since 8.1" leaves
// it out, and a row may hold 7.7 alone.
TEST(GenerationTable, RowsHoldSetsOfGenerations) {
    EXPECT_FALSE(bsl::Generations::since(Generation::V81).has(Generation::V77));
    EXPECT_TRUE(bsl::Generations::since(Generation::V77).has(Generation::V83));
    EXPECT_EQ(bsl::Generations::of(Dialect::V8), bsl::Generations::since(Generation::V81));
    EXPECT_TRUE(bsl::Generations::of(Dialect::V77).has(Generation::V77));
    EXPECT_FALSE(bsl::Generations::of(Dialect::V77).has(Generation::V81));
    EXPECT_EQ(byGeneration(Generation::V82, 1, 2, 3, 4), 3);
    EXPECT_EQ(byGeneration(Generation::V77, 1, 2, 3, 4), 1);
}

TEST(GenerationTable, KeywordsOfEachDialect) {
    struct Row {
        const char* word;
        Generation generation;
        bool keyword;
    };
    const Row rows[] = {
        {"Далее", Generation::V77, true},     {"Далее", Generation::V83, false},
        {"Forward", Generation::V77, true},   {"Контекст", Generation::V77, true},
        {"Контекст", Generation::V81, false}, {"Новый", Generation::V77, false},
        {"Новый", Generation::V81, true},     {"Истина", Generation::V77, false},
        {"Каждого", Generation::V77, false},  {"Если", Generation::V77, true},
        {"Попытка", Generation::V77, true},   {"Перейти", Generation::V83, true},
    };
    for (const Row& r : rows) {
        Keyword k;
        EXPECT_EQ(findKeyword(r.generation, foldName(fromUtf8(r.word)), k), r.keyword)
            << r.word << " in " << generationName(r.generation);
    }
}

// Members of a class that not every generation has: the class describes the
// member once; a generation without it does not find it.
TEST(GenerationTable, MemberRowsHideMembers) {
    auto method = [](const char* ru, const char* en) {
        MethodDef m;
        m.nameRu = u(ru);
        m.nameEn = u(en);
        return m;
    };
    ClassInfo list("СписокЗначений", "ValueList");
    list.addMethod(method("ПоказатьВыборЭлемента", "ShowChooseItem"));
    list.addMethod(method("Количество", "Count"));
    const Str show = foldName(u("ПоказатьВыборЭлемента"));
    EXPECT_EQ(list.findMethod(show, Generation::V82), -1);
    EXPECT_GE(list.findMethod(show, Generation::V83), 0);
    EXPECT_EQ(list.findMethod(foldName(u("ShowChooseItem")), Generation::V81), -1);
    EXPECT_GE(list.findMethod(foldName(u("Количество")), Generation::V77), 0);
    // a class of another name keeps its member everywhere
    ClassInfo other("МойСписок", "MyList");
    other.addMethod(method("ПоказатьВыборЭлемента", "ShowChooseItem"));
    EXPECT_GE(other.findMethod(show, Generation::V81), 0);
}

// Count rows name every generation; registration applies them.
TEST(GenerationTable, CountRowsGiveTheMostArguments) {
    const Str connection = foldName(u("HTTPСоединение"));
    EXPECT_EQ(mostArgs(Generation::V81, NameKind::Global, connection), 6);
    EXPECT_EQ(mostArgs(Generation::V82, NameKind::Global, connection), 7);
    EXPECT_EQ(mostArgs(Generation::V83, NameKind::Global, foldName(u("HTTPConnection"))), 8);
    EXPECT_EQ(mostArgs(Generation::V77, NameKind::Global, connection), kNotThere);
    EXPECT_FALSE(hasGlobalName(Generation::V77, connection));
    EXPECT_TRUE(hasGlobalName(Generation::V81, connection));
    EXPECT_EQ(mostArgs(Generation::V83, NameKind::Global, foldName(u("Сообщить"))), std::nullopt);
}

TEST(GenerationTable, GlobalContextAppliesCountRows) {
    for (Generation g : {Generation::V81, Generation::V83}) {
        GlobalContext globals(g);
        static const TypeInfo type{u("HTTPСоединение"), u("HTTPConnection")};
        globals.addType(type, [](Interpreter&, Args) { return Value::number(1); });
        globals.addFunction(GlobalFunction{u("HTTPСоединение"), u(""), 0, 99, true, 0, {}});
        const Str name = foldName(u("HTTPСоединение"));
        ASSERT_NE(globals.findConstructor(name), nullptr);
        EXPECT_EQ(globals.findFunction(name)->maxArgs, g == Generation::V81 ? 6 : 8);
        std::vector<Value> seven(7);
        Interpreter in;
        if (g == Generation::V81) {
            EXPECT_THROW((*globals.findConstructor(name))(in, Args(seven)), ScriptError);
        } else {
            EXPECT_EQ((*globals.findConstructor(name))(in, Args(seven)).asNumber(), Decimal(1));
        }
    }
    GlobalContext old(Generation::V77);
    static const TypeInfo type{u("HTTPСоединение"), u("HTTPConnection")};
    old.addType(type, [](Interpreter&, Args) { return Value(); });
    EXPECT_EQ(old.findConstructor(foldName(u("HTTPСоединение"))), nullptr);
}

} // namespace
} // namespace bsl::test
