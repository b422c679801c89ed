// ЧтениеXML: the nodes a script sees, attribute look-up, Пропустить, round
// trips with ЗаписьXML, and malformed documents refused with the position.
#include <gtest/gtest.h>

#include "xml_test_support.h"

namespace bsl::xml::test {
namespace {

using bsl::test::Case;

// The document as a BSL string expression: quotes doubled, line breaks and
// tabs joined in from Символы.
std::string bslString(const std::string& document) {
    std::string out = "\"";
    for (char c : document) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\n')
            out += "\" + Символы.ПС + \"";
        else if (c == '\t')
            out += "\" + Символы.Таб + \"";
        else
            out += c;
    }
    return out + "\"";
}

// Prints every node as Тип(Имя)=Значение, then the node type after the end.
std::string walk(const std::string& document, const std::string& setup = "") {
    return "Ч = Новый ЧтениеXML;\nЧ.УстановитьСтроку(" + bslString(document) + ");\n" + setup +
           R"bsl(
Рез = "";
Пока Ч.Прочитать() Цикл
    Рез = Рез + Строка(Ч.ТипУзла) + "(" + Ч.Имя + ")";
    Если Ч.ИмеетЗначение Тогда
        Рез = Рез + "=" + Ч.Значение;
    КонецЕсли;
    Рез = Рез + ";";
КонецЦикла;
Сообщить(Рез + Строка(Ч.ТипУзла));)bsl";
}

struct NodesCase {
    const char* name;
    const char* document;
    const char* setup;
    const char* expected;
};

void PrintTo(const NodesCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderNodes : public ::testing::TestWithParam<NodesCase> {};

TEST_P(ReaderNodes, SeesTheNodes) {
    const NodesCase& c = GetParam();
    auto out = runXml(walk(c.document, c.setup));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, c.expected);
}

const NodesCase kNodes[] = {
    // An empty element reads as a start and an end: scripts count depth by them.
    {"elements_text_and_empty_element",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><code>1</code><to n=\"7\"/></data>", "",
     "НачалоЭлемента(data);НачалоЭлемента(code);Текст()=1;КонецЭлемента(code);"
     "НачалоЭлемента(to);КонецЭлемента(to);КонецЭлемента(data);Ничего"},
    // Assumed, as documented: whitespace-only text is skipped by default,
    // text with other characters keeps its blanks.
    {"whitespace_between_elements_skipped", "<a>\n  <b> x </b>\n\t<c>\n</c>\n</a>\n", "",
     "НачалоЭлемента(a);НачалоЭлемента(b);Текст()= x ;КонецЭлемента(b);НачалоЭлемента(c);"
     "КонецЭлемента(c);КонецЭлемента(a);Ничего"},
    {"whitespace_kept_when_asked", "<a>\n <b/></a>", "Ч.ИгнорироватьПробелы = Ложь;",
     "НачалоЭлемента(a);Текст()=\n ;НачалоЭлемента(b);КонецЭлемента(b);КонецЭлемента(a);Ничего"},
    {"entities_and_character_references",
     "<a t=\"&lt;&quot;\">&amp;&lt;&gt;&apos;&#1046;&#x416;</a>", "",
     "НачалоЭлемента(a);Текст()=&<>'ЖЖ;КонецЭлемента(a);Ничего"},
    {"cdata_comment_and_instruction", "<a><![CDATA[<x>&]]><!-- к --><?pi data?></a>", "",
     "НачалоЭлемента(a);СекцияCDATA()=<x>&;Комментарий()= к ;ИнструкцияОбработки(pi)=data;"
     "КонецЭлемента(a);Ничего"},
    {"cyrillic_names_and_text", "<Ответ><Код>1</Код><Описание>Всё хорошо</Описание></Ответ>", "",
     "НачалоЭлемента(Ответ);НачалоЭлемента(Код);Текст()=1;КонецЭлемента(Код);"
     "НачалоЭлемента(Описание);Текст()=Всё хорошо;КонецЭлемента(Описание);"
     "КонецЭлемента(Ответ);Ничего"},
    // A string is Unicode already: its declaration's encoding is not applied.
    {"string_declaring_another_encoding",
     "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>Ж</a>", "",
     "НачалоЭлемента(a);Текст()=Ж;КонецЭлемента(a);Ничего"},
    {"prefixed_names", "<p:a xmlns:p=\"urn:p\"><p:b/></p:a>", "",
     "НачалоЭлемента(p:a);НачалоЭлемента(p:b);КонецЭлемента(p:b);КонецЭлемента(p:a);Ничего"},
};

INSTANTIATE_TEST_SUITE_P(Xml, ReaderNodes, ::testing::ValuesIn(kNodes));

class ReaderScript : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderScript, Answers) {
    const Case& c = GetParam();
    auto out = runXml(c.source);
    if (c.error) {
        EXPECT_EQ(out.error, c.error);
    } else {
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.output, c.expected);
    }
}

const Case kReaderScript[] = {
    {"attributes_by_name_index_and_namespace",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<a xmlns:p=""urn:p"" x=""1"" p:y=""два""/>");
Ч.Прочитать();
Сообщить(Ч.ЗначениеАтрибута("x"));
Сообщить(Ч.ЗначениеАтрибута("p:y"));
Сообщить(Ч.ЗначениеАтрибута("y", "urn:p"));
Сообщить(Ч.ЗначениеАтрибута("нет") = Неопределено);
Сообщить(Ч.ЗначениеАтрибута("X") = Неопределено);
Сообщить(Ч.КоличествоАтрибутов());
Для Инд = 0 По Ч.КоличествоАтрибутов() - 1 Цикл
    Сообщить(Ч.ИмяАтрибута(Инд) + "=" + Ч.ЗначениеАтрибута(Инд));
КонецЦикла;
Ч.Прочитать();
Сообщить(Строка(Ч.ТипУзла) + " " + Ч.КоличествоАтрибутов());)",
     "1\nдва\nдва\nДа\nДа\n3\nxmlns:p=urn:p\nx=1\np:y=два\nКонецЭлемента 0"},
    {"names_of_a_prefixed_element",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<p:a xmlns:p=""urn:p""/>");
Ч.Прочитать();
Сообщить(Ч.Имя + "|" + Ч.ЛокальноеИмя + "|" + Ч.Префикс + "|" + Ч.URIПространстваИмен);)",
     "p:a|a|p|urn:p"},
    // Assumed, as documented: Пропустить leaves the reader on the skipped element's end.
    {"skip_leaves_the_element_end",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<r><skip><x>1</x><y/><skip>2</skip></skip><after>3</after></r>");
Ч.Прочитать();
Ч.Прочитать();
Ч.Пропустить();
Сообщить(Строка(Ч.ТипУзла) + " " + Ч.Имя);
Ч.Прочитать();
Сообщить(Строка(Ч.ТипУзла) + " " + Ч.Имя);)",
     "КонецЭлемента skip\nНачалоЭлемента after"},
    {"skip_of_an_empty_element",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<r><e/><n/></r>");
Ч.Прочитать();
Ч.Прочитать();
Ч.Пропустить();
Сообщить(Строка(Ч.ТипУзла) + " " + Ч.Имя);
Ч.Прочитать();
Сообщить(Строка(Ч.ТипУзла) + " " + Ч.Имя);)",
     "КонецЭлемента e\nНачалоЭлемента n"},
    {"node_type_compares_with_the_enumeration",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<a>т</a>");
Сообщить(Ч.ТипУзла = ТипУзлаXML.Ничего);
Ч.Прочитать();
Сообщить(Ч.ТипУзла = ТипУзлаXML.НачалоЭлемента);
Ч.Прочитать();
Сообщить(Ч.ТипУзла = ТипУзлаXML.Текст);
Сообщить(ТипЗнч(Ч.ТипУзла) = Тип("ТипУзлаXML"));)",
     "Да\nДа\nДа\nДа"},
    {"string_round_trip",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("Данные");
З.ЗаписатьАтрибут("вид", "<&""'>");
З.ЗаписатьТекст("a < b && c");
З.ЗаписатьКонецЭлемента();
Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку(З.Закрыть());
Ч.Прочитать();
Сообщить(Ч.Имя + " " + Ч.ЗначениеАтрибута("вид"));
Ч.Прочитать();
Сообщить(Ч.Значение);)",
     "Данные <&\"'>\na < b && c"},
    {"reading_before_a_source",
     R"(Ч = Новый ЧтениеXML;
Ч.Прочитать();)",
     "", "Ошибка при вызове метода контекста (Прочитать): Источник данных XML не задан"},
    {"reading_after_close",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<a/>");
Ч.Закрыть();
Ч.Прочитать();)",
     "", "Ошибка при вызове метода контекста (Прочитать): Источник данных XML не задан"},
    {"attribute_index_out_of_range",
     R"(Ч = Новый ЧтениеXML;
Ч.УстановитьСтроку("<a x=""1""/>");
Ч.Прочитать();
Ч.ИмяАтрибута(1);)",
     "",
     "Ошибка при вызове метода контекста (ИмяАтрибута): Индекс находится за границами диапазона"},
};

INSTANTIATE_TEST_SUITE_P(Xml, ReaderScript, ::testing::ValuesIn(kReaderScript));

// Malformed documents: Прочитать fails with the position and the parser's
// reason, which Попытка catches. The parser reads ahead, so a fault may
// surface before every node in front of it was read.
struct MalformedCase {
    const char* name;
    const char* document;
    const char* nodesBefore; // node types read before the failure
    const char* error;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ReaderMalformed, FailsWithThePosition) {
    const MalformedCase& c = GetParam();
    auto out = runXml("Ч = Новый ЧтениеXML;\nЧ.УстановитьСтроку(" + bslString(c.document) +
                      R"();
Рез = "";
Попытка
    Пока Ч.Прочитать() Цикл
        Рез = Рез + Строка(Ч.ТипУзла) + ";";
    КонецЦикла;
    Сообщить(Рез + "без ошибки");
Исключение
    Сообщить(Рез);
    Сообщить(ОписаниеОшибки());
КонецПопытки;)");
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, std::string(c.nodesBefore) + "\n{Тест(5)}: " + c.error);
}

#define PARSE_ERROR(where, reason)                                                                 \
    "Ошибка при вызове метода контекста (Прочитать): Ошибка разбора XML:  - " where                \
    "\nФатальная ошибка: \n" reason

const MalformedCase kMalformed[] = {
    {"unclosed_element", "<a><b>1</b>", "НачалоЭлемента;НачалоЭлемента;",
     PARSE_ERROR("[1,12]", "Premature end of data in tag a line 1")},
    {"mismatched_end", "<a><b></a>", "",
     PARSE_ERROR("[1,11]", "Opening and ending tag mismatch: b line 1 and a")},
    {"undefined_entity", "<a>&nbsp;</a>", "", PARSE_ERROR("[1,10]", "Entity 'nbsp' not defined")},
    {"garbage", "это не XML", "", PARSE_ERROR("[1,1]", "Start tag expected, '<' not found")},
    {"empty", "", "", PARSE_ERROR("[1,1]", "Document is empty")},
    {"text_before_the_root", "текст<a/>", "",
     PARSE_ERROR("[1,1]", "Start tag expected, '<' not found")},
    {"two_roots", "<a/><b/>", "", PARSE_ERROR("[1,5]", "Extra content at the end of the document")},
    {"unquoted_attribute", "<a x=1/>", "", PARSE_ERROR("[1,6]", "AttValue: \" or ' expected")},
};

INSTANTIATE_TEST_SUITE_P(Xml, ReaderMalformed, ::testing::ValuesIn(kMalformed));

// Files: written by ЗаписьXML (with its signature) and read back, a file in
// windows-1251 decoded by its declaration, a file that is not there.
TEST(ReaderFile, RoundTripThroughAFile) {
    ScratchFolder dir("xml_reader_roundtrip");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/ответ.xml");
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("data");
З.ЗаписатьНачалоЭлемента("descr");
З.ЗаписатьТекст("Неверный логин");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьНачалоЭлемента("code");
З.ЗаписатьТекст("0");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьКонецЭлемента();
З.Закрыть();
Ч = Новый ЧтениеXML;
Ч.ОткрытьФайл("{dir}/ответ.xml");
Имя = "";
Пока Ч.Прочитать() Цикл
    Если Ч.ТипУзла = ТипУзлаXML.НачалоЭлемента Тогда
        Имя = Ч.Имя;
    ИначеЕсли Ч.ТипУзла = ТипУзлаXML.Текст Тогда
        Сообщить(Имя + "=" + Ч.Значение);
    КонецЕсли;
КонецЦикла;
Ч.Закрыть();)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, "descr=Неверный логин\ncode=0");
}

TEST(ReaderFile, Windows1251ByItsDeclaration) {
    ScratchFolder dir("xml_reader_1251");
    dir.write("a.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><\xDF>\xE6</\xDF>");
    auto out = runXml(dir.place(R"(Ч = Новый ЧтениеXML;
Ч.ОткрытьФайл("{dir}/a.xml");
Ч.Прочитать();
Сообщить(Ч.Имя);
Ч.Прочитать();
Сообщить(Ч.Значение);)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, "Я\nж");
}

TEST(ReaderFile, MalformedFileNamesThePosition) {
    ScratchFolder dir("xml_reader_badfile");
    dir.write("a.xml", "<data>\n  <code>1</code>\n  <descr>x</desc>\n</data>\n");
    auto out = runXml(dir.place(R"(Ч = Новый ЧтениеXML;
Ч.ОткрытьФайл("{dir}/a.xml");
Пока Ч.Прочитать() Цикл
КонецЦикла;)"));
    EXPECT_EQ(out.error,
              PARSE_ERROR("[3,18]", "Opening and ending tag mismatch: descr line 3 and desc"));
}

// An external entity is never fetched: the document's own bytes are all that is read.
TEST(ReaderFile, ExternalEntityIsNotLoaded) {
    ScratchFolder dir("xml_reader_xxe");
    dir.write("secret.txt", "СЕКРЕТ");
    dir.write("a.xml", dir.place("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM "
                                 "\"file://{dir}/secret.txt\">]><a>&x;</a>"));
    auto out = runXml(dir.place(R"(Ч = Новый ЧтениеXML;
Ч.ОткрытьФайл("{dir}/a.xml");
Рез = "";
Пока Ч.Прочитать() Цикл
    Рез = Рез + Строка(Ч.ТипУзла) + "=" + Ч.Значение + ";";
КонецЦикла;
Сообщить(Рез);)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output.find("СЕКРЕТ"), std::string::npos) << out.output;
}

TEST(ReaderFile, MissingFile) {
    ScratchFolder dir("xml_reader_missing");
    auto out = runXml(dir.place(R"(Ч = Новый ЧтениеXML;
Ч.ОткрытьФайл("{dir}/нет.xml");)"));
    EXPECT_EQ(out.error, dir.place("Ошибка при вызове метода контекста (ОткрытьФайл): Файл не "
                                   "обнаружен '{dir}/нет.xml'"));
}

} // namespace
} // namespace bsl::xml::test
