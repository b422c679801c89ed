// What each platform generation has: regions, directives and the 8.3 string functions.
#include <gtest/gtest.h>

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
    EXPECT_EQ(parseGeneration("8.1"), Generation::V81);
    EXPECT_EQ(parseGeneration("8.3"), Generation::V83);
    EXPECT_EQ(parseGeneration("9.0"), std::nullopt);
    EXPECT_EQ(dialectOf(Generation::V77), Dialect::V77);
}

} // namespace
} // namespace bsl::test
