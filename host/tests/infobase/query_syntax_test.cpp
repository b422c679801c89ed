// The query language's lexer and parser: tokens in both languages, and syntax
// errors with their place in the query text.
#include <gtest/gtest.h>

#include "bsl/core/errors.h"
#include "platform/infobase/query/query_lexer.h"
#include "platform/infobase/query/query_parser.h"

namespace bsl::infobase::query {
namespace {

std::string keywordsOf(const std::string& text) {
    std::string out;
    for (const Token& t : tokenizeQuery(fromUtf8(text))) {
        if (t.kind == Token::Kind::End) break;
        if (!out.empty()) out += ' ';
        out += t.keyword == Keyword::None ? "_" : std::to_string(static_cast<int>(t.keyword));
    }
    return out;
}

TEST(QueryLexer, KeywordsAreBilingualAndIgnoreCase) {
    EXPECT_EQ(keywordsOf("ВЫБРАТЬ РАЗЛИЧНЫЕ ПЕРВЫЕ ИЗ ГДЕ ЛЕВОЕ СОЕДИНЕНИЕ ПО В ИЕРАРХИИ ЕСТЬ NULL "
                         "ПОДОБНО ОБЪЕДИНИТЬ ВСЕ УПОРЯДОЧИТЬ УБЫВ"),
              keywordsOf("select distinct top from where left join on in hierarchy is null like "
                         "union all order desc"));
    EXPECT_EQ(keywordsOf("выбрать Выбрать SeLeCt"), keywordsOf("ВЫБРАТЬ ВЫБРАТЬ ВЫБРАТЬ"));
    // One keyword stands for both BY and ON.
    EXPECT_EQ(keywordsOf("ПО"), keywordsOf("BY"));
    EXPECT_EQ(keywordsOf("ПО"), keywordsOf("ON"));
    // A function name and a field are words, not keywords.
    EXPECT_EQ(keywordsOf("ЕСТЬNULL Наименование"), "_ _");
}

TEST(QueryLexer, StringsCommentsParametersAndPositions) {
    auto tokens = tokenizeQuery(fromUtf8("ВЫБРАТЬ // комментарий \"не строка\"\n"
                                         "  \"а \"\"б\"\"\nв\" КАК Т, &Пол {расширение}\n"
                                         "\tИЗ"));
    ASSERT_EQ(tokens.size(), 8u);
    EXPECT_EQ(tokens[1].kind, Token::Kind::String);
    EXPECT_EQ(toUtf8(tokens[1].text), "а \"б\"\nв");
    EXPECT_EQ(tokens[1].at.line, 2);
    EXPECT_EQ(tokens[1].at.column, 3);
    EXPECT_EQ(tokens[2].at.line, 3); // the string's line break counts
    EXPECT_EQ(tokens[2].at.column, 4);
    EXPECT_EQ(tokens[5].kind, Token::Kind::Parameter);
    EXPECT_EQ(toUtf8(tokens[5].text), "Пол");
    EXPECT_EQ(tokens[6].keyword, Keyword::From);
    EXPECT_EQ(tokens[6].at.line, 4);
    EXPECT_EQ(tokens[6].at.column, 2);
}

struct SyntaxCase {
    const char* name;
    const char* text;
    const char* error; // ScriptError::text(); nullptr when the text parses
};

void PrintTo(const SyntaxCase& c, std::ostream* os) {
    *os << c.name;
}

// The platform's wording where known; the rest is ours (docs/infobase.md,
// "The query language", assumptions).
const SyntaxCase kSyntax[] = {
    {"send_shape_two_parts",
     "ВЫБРАТЬ \nНужныйСправочник1.Телефон как Номер, \nНужныйСправочник1.Ссылка как Ссылка\nИЗ\n"
     "Справочник.Клиенты как НужныйСправочник1 ГДЕ \n(НужныйСправочник1.Пол = &Пол)  И \n"
     "НужныйСправочник1.ссылка в иерархии (&СписокКл) \n\nОБЪЕДИНИТЬ ВСЕ\nВЫБРАТЬ \n"
     "НужныйРегистр2.Телефон как Номер, \nНужныйСправочник2.Ссылка как Ссылка\nИЗ\n"
     "Справочник.ФизЛица как НужныйСправочник2\nЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений.Телефоны как "
     "НужныйРегистр2 ПО НужныйРегистр2.Объект=НужныйСправочник2.Ссылка",
     nullptr},
    {"english_everything",
     "select distinct top 5 a.Ref as R, isnull(a.Code, \"\") as C from Catalog.X as a "
     "inner join InformationRegister.Y as r on r.D = a.Ref where not a.Ref in hierarchy (&L) "
     "and a.Description like \"%x%\" escape \"!\" and r.D is not null and a.N between 1 and 2 "
     "union select value(Enum.E.V), case when true then 1 else 2 end from Enum.E order by R "
     "desc, C asc;",
     nullptr},
    {"line_breaks_anywhere", "ВЫБРАТЬ\nа\n.\nСсылка\nИЗ\nСправочник\n.\nХ\nКАК\nа\nГДЕ\nа.Х\n<>\n1",
     nullptr},
    {"missing_expression", "ВЫБРАТЬ\n  ИЗ Справочник.Клиенты",
     "{(2, 3)}: Синтаксическая ошибка \"ИЗ\""},
    {"comma_before_from", "ВЫБРАТЬ а.Ссылка,\nИЗ Справочник.Клиенты КАК а",
     "{(2, 1)}: Синтаксическая ошибка \"ИЗ\""},
    {"unclosed_string", "ВЫБРАТЬ\n  \"текст КАК Т", "{(2, 3)}: Ожидается символ '\"'"},
    {"unknown_symbol", "ВЫБРАТЬ 1 ? 2", "{(1, 11)}: Неизвестный символ '?'"},
    {"text_ends_early", "ВЫБРАТЬ а.Ссылка ИЗ Справочник.Клиенты КАК а ГДЕ",
     "{(1, 49)}: Ожидается выражение"},
    {"no_select", "ИЗ Справочник.Клиенты", "{(1, 1)}: Синтаксическая ошибка \"ИЗ\""},
    {"join_without_on", "ВЫБРАТЬ 1 ИЗ Справочник.А КАК а ЛЕВОЕ СОЕДИНЕНИЕ Справочник.Б КАК б ГДЕ 1",
     "{(1, 69)}: Синтаксическая ошибка \"ГДЕ\""},
    {"in_needs_brackets", "ВЫБРАТЬ 1 ГДЕ 1 В &Список",
     "{(1, 19)}: Синтаксическая ошибка \"&Список\""},
    {"is_needs_null", "ВЫБРАТЬ 1 ГДЕ 1 ЕСТЬ 2", "{(1, 22)}: Синтаксическая ошибка \"2\""},
    {"parameter_without_name", "ВЫБРАТЬ & КАК П", "{(1, 9)}: Ожидается имя параметра"},
    {"unknown_function", "ВЫБРАТЬ\n ПОДСТРОКАХ(1, 2)",
     "{(2, 2)}: Неизвестная функция \"ПОДСТРОКАХ\""},
    {"grouping_not_supported", "ВЫБРАТЬ 1 ИЗ Справочник.А КАК а СГРУППИРОВАТЬ ПО а.Ссылка",
     "{(1, 33)}: Конструкция языка запросов не поддерживается (СГРУППИРОВАТЬ)"},
    {"batch_not_supported", "ВЫБРАТЬ 1;\nВЫБРАТЬ 2",
     "{(2, 1)}: Конструкция языка запросов не поддерживается (ВЫБРАТЬ)"},
    {"unclosed_bracket", "ВЫБРАТЬ (1 + 2 КАК А", "{(1, 16)}: Синтаксическая ошибка \"КАК\""},
    {"bad_datetime", "ВЫБРАТЬ ДАТАВРЕМЯ(2024, 13, 1)",
     "{(1, 9)}: Неверные параметры функции ДАТАВРЕМЯ"},
};

class QuerySyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(QuerySyntax, ParsesOrFailsAtThePlace) {
    const SyntaxCase& c = GetParam();
    std::string error;
    try {
        parseQuery(fromUtf8(c.text));
    } catch (const ScriptError& e) {
        error = toUtf8(e.text());
    }
    EXPECT_EQ(error, c.error ? c.error : "") << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, QuerySyntax, ::testing::ValuesIn(kSyntax),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QueryParser, DeepNestingIsAnErrorNotACrash) {
    std::string text = "ВЫБРАТЬ " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_THROW(parseQuery(fromUtf8(text)), ScriptError);
}

} // namespace
} // namespace bsl::infobase::query
