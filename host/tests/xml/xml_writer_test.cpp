// ЗаписьXML: the exact text and bytes it writes, and what it refuses.
#include <iconv.h>

#include <gtest/gtest.h>

#include "platform/files/register_files.h"
#include "xml_test_support.h"

namespace bsl::xml::test {
namespace {

using bsl::test::Case;

class WriterText : public ::testing::TestWithParam<Case> {};

TEST_P(WriterText, WritesOrRefuses) {
    const Case& c = GetParam();
    auto out = runXml(c.source);
    if (c.error) {
        EXPECT_EQ(out.error, c.error);
    } else {
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.output, c.expected);
    }
}

// Assumed, as documented: indentation by tabs with "\n" is the default layout
// and the declaration ends its own line; without indentation nothing is added.
const Case kWriterText[] = {
    {"request_document",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("data");
З.ЗаписатьНачалоЭлемента("code");
З.ЗаписатьТекст("1");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьНачалоЭлемента("to");
З.ЗаписатьАтрибут("number", "79001234567");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n\t<code>1</code>\n\t<to "
     "number=\"79001234567\"/>\n</data>\n"},
    {"without_indent",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML("UTF-8", "1.0", Ложь));
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьАтрибут("b", "1");
З.ЗаписатьНачалоЭлемента("c");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьНачалоЭлемента("d");
З.ЗаписатьТекст("");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"1\"><c/><d></d></a>"},
    {"escaping_of_text_and_attributes",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML(, , Ложь));
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьАтрибут("q", "x""<&>'");
З.ЗаписатьТекст("a<b & ""c"" > d'");
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<a q=\"x&quot;&lt;&amp;&gt;'\">a&lt;b &amp; \"c\" &gt; d'</a>"},
    {"cyrillic_names_and_text",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML(, , Ложь));
З.ЗаписатьНачалоЭлемента("Получатель");
З.ЗаписатьАтрибут("Имя", "Иван Ёлкин");
З.ЗаписатьТекст("Привет, мир");
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<Получатель Имя=\"Иван Ёлкин\">Привет, мир</Получатель>"},
    {"declaration_names_the_encoding_given",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку("windows-1251");
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a/>\n"},
    {"close_ends_open_elements",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML(, , Ложь));
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьНачалоЭлемента("b");
З.ЗаписатьТекст("1");
Сообщить(З.Закрыть());)",
     "<a><b>1</b></a>"},
    {"namespaces_default_and_prefixed",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML(, , Ложь));
З.ЗаписатьНачалоЭлемента("root", "urn:a");
З.ЗаписатьСоответствиеПространстваИмен("b", "urn:b");
З.ЗаписатьНачалоЭлемента("item", "urn:b");
З.ЗаписатьАтрибут("id", "urn:b", "7");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьНачалоЭлемента("plain", "urn:a");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<root xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:item b:id=\"7\"/><plain/></root>"},
    {"comment_cdata_raw",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку(Новый ПараметрыЗаписиXML(, , Ложь));
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьКомментарий(" к ");
З.ЗаписатьСекциюCDATA("<&>");
З.ЗаписатьБезОбработки("<b>&amp;</b>");
З.ЗаписатьКонецЭлемента();
Сообщить(З.Закрыть());)",
     "<a><!-- к --><![CDATA[<&>]]><b>&amp;</b></a>"},
    {"close_of_a_writer_never_opened_is_empty",
     R"(З = Новый ЗаписьXML;
Сообщить("[" + З.Закрыть() + "]");)",
     "[]"},
    // Refusals: the method and the reason, as a script sees them.
    {"end_without_open_element",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьКонецЭлемента();)",
     "", "Ошибка при вызове метода контекста (ЗаписатьКонецЭлемента): Нет открытого элемента"},
    {"name_starting_with_a_digit",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьНачалоЭлемента("1a");)",
     "", "Ошибка при вызове метода контекста (ЗаписатьНачалоЭлемента): Недопустимое имя XML: '1a'"},
    {"empty_name",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьАтрибут("", "1");)",
     "", "Ошибка при вызове метода контекста (ЗаписатьАтрибут): Недопустимое имя XML: ''"},
    {"writing_before_opening",
     R"(З = Новый ЗаписьXML;
З.ЗаписатьНачалоЭлемента("a");)",
     "", "Ошибка при вызове метода контекста (ЗаписатьНачалоЭлемента): Запись XML не открыта"},
    {"writing_after_close",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.Закрыть();
З.ЗаписатьТекст("a");)",
     "", "Ошибка при вызове метода контекста (ЗаписатьТекст): Запись XML не открыта"},
    {"attribute_outside_an_element",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьАтрибут("a", "1");)",
     "", "Ошибка при вызове метода контекста (ЗаписатьАтрибут): Нет открытого элемента"},
    {"declaration_after_content",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьОбъявлениеXML();)",
     "",
     "Ошибка при вызове метода контекста (ЗаписатьОбъявлениеXML): Объявление XML может быть "
     "записано только в начале документа"},
    {"unknown_encoding",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку("no-such-encoding");)",
     "",
     "Ошибка при вызове метода контекста (УстановитьСтроку): Неизвестная кодировка: "
     "no-such-encoding"},
    {"refusal_is_caught_by_try",
     R"(З = Новый ЗаписьXML;
З.УстановитьСтроку();
Попытка
    З.ЗаписатьКонецЭлемента();
Исключение
    Сообщить("поймано: " + ОписаниеОшибки());
КонецПопытки;)",
     "поймано: {Тест(4)}: Ошибка при вызове метода контекста (ЗаписатьКонецЭлемента): Нет "
     "открытого элемента"},
};

INSTANTIATE_TEST_SUITE_P(Xml, WriterText, ::testing::ValuesIn(kWriterText));

// Files: a UTF-8 signature unless asked not to, the encoding applied to the
// bytes, the file created at ОткрытьФайл, filled as the document is written
// and finished at Закрыть.
TEST(WriterFile, Utf8WithSignatureByDefault) {
    ScratchFolder dir("xml_writer_utf8");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/send.xml");
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("data");
З.ЗаписатьНачалоЭлемента("text");
З.ЗаписатьТекст("Ёж");
З.ЗаписатьКонецЭлемента();
З.ЗаписатьКонецЭлемента();
Сообщить("[" + З.Закрыть() + "]");)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, "[]");
    EXPECT_EQ(dir.read("send.xml"), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<data>\n\t<text>Ёж</text>\n</data>\n");
}

TEST(WriterFile, SignatureLeftOutWhenAsked) {
    ScratchFolder dir("xml_writer_nobom");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/a.xml", "UTF-8", Ложь);
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьКонецЭлемента();
З.Закрыть();)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(dir.read("a.xml"), "<a/>\n");
}

TEST(WriterFile, Windows1251BytesWithoutSignature) {
    ScratchFolder dir("xml_writer_1251");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/a.xml", Новый ПараметрыЗаписиXML("windows-1251", , Ложь));
З.ЗаписатьОбъявлениеXML();
З.ЗаписатьНачалоЭлемента("Я");
З.ЗаписатьТекст("ж");
З.ЗаписатьКонецЭлемента();
З.Закрыть();)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(dir.read("a.xml"),
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?><\xDF>\xE6</\xDF>");
}

TEST(WriterFile, TextTheEncodingCannotHoldIsRefusedAtClose) {
    ScratchFolder dir("xml_writer_unmappable");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/a.xml", "windows-1251");
З.ЗаписатьНачалоЭлемента("a");
З.ЗаписатьТекст("€ and ☃");
З.Закрыть();)"));
    EXPECT_EQ(out.error,
              "Ошибка при вызове метода контекста (Закрыть): Текст не может быть записан в "
              "кодировке windows-1251");
}

TEST(WriterFile, DroppedWriterStillFillsItsFile) {
    ScratchFolder dir("xml_writer_dropped");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/a.xml", Новый ПараметрыЗаписиXML(, , Ложь), Ложь);
З.ЗаписатьНачалоЭлемента("a");
З = Неопределено;)"));
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(dir.read("a.xml"), "<a/>");
}

TEST(WriterFile, FolderThatDoesNotExist) {
    ScratchFolder dir("xml_writer_nofolder");
    auto out = runXml(dir.place(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("{dir}/нет/a.xml");)"));
    EXPECT_EQ(out.error, dir.place("Ошибка при вызове метода контекста (ОткрытьФайл): Ошибка "
                                   "открытия файла '{dir}/нет/a.xml' для записи"));
}

// A document of many elements, long past libxml2's and the file's buffers,
// with Cyrillic text so that pieces end inside characters.
const char* kLongDocument = R"(Процедура Записать(З)
    З.ЗаписатьОбъявлениеXML();
    З.ЗаписатьНачалоЭлемента("data");
    Для Н = 1 По 20000 Цикл
        З.ЗаписатьНачалоЭлемента("to");
        З.ЗаписатьАтрибут("number", "7916" + Формат(Н, "ЧГ=0"));
        З.ЗаписатьТекст("Ёжик Ёлкин, скидка для вас " + Формат(Н, "ЧГ=0"));
        З.ЗаписатьКонецЭлемента();
    КонецЦикла;
КонецПроцедуры
)";

std::string converted(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "iconv cannot convert to " + std::string(encoding);
    std::string out(utf8.size() * 4, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return "iconv failed";
    out.resize(out.size() - room);
    return out;
}

struct LongFileCase {
    const char* name;
    const char* encoding;  // as the script names it
    const char* converter; // iconv's name of the bytes
    const char* signature;
};

void PrintTo(const LongFileCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterLongFile : public ::testing::TestWithParam<LongFileCase> {};

// The file takes the document as it is written: before Закрыть it already
// holds all but the last few kilobytes, and once closed its bytes are the
// same document's kept in a string, in the file's encoding.
TEST_P(WriterLongFile, FillsAsItGoesWithTheStringsBytes) {
    const LongFileCase& c = GetParam();
    ScratchFolder dir(std::string("xml_writer_long_") + c.name);
    std::string source = kLongDocument;
    source += R"(В = Новый ЗаписьXML;
В.УстановитьСтроку("{enc}");
Записать(В);
Сообщить(В.Закрыть());
Ф = Новый ЗаписьXML;
Ф.ОткрытьФайл("{dir}/a.xml", "{enc}");
Записать(Ф);
Сообщить(Формат(Новый Файл("{dir}/a.xml").Размер(), "ЧГ=0"));
Ф.Закрыть();)";
    source.replace(source.find("{enc}"), 5, c.encoding);
    source.replace(source.find("{enc}"), 5, c.encoding);
    auto out = bsl::test::runSnippet(dir.place(source), HostSettings{}, [](Interpreter& in) {
        registerXml(in);
        files::registerFiles(in);
    });
    ASSERT_EQ(out.error, "");
    const size_t lastLine = out.output.rfind('\n');
    ASSERT_NE(lastLine, std::string::npos);
    const std::string text = out.output.substr(0, lastLine);
    const size_t sizeBeforeClose = std::stoul(out.output.substr(lastLine + 1));
    ASSERT_GT(text.size(), 1000000u);
    const std::string bytes = dir.read("a.xml");
    EXPECT_TRUE(bytes == c.signature + converted(text, c.converter))
        << "file of " << bytes.size() << " bytes differs from the string's document";
    EXPECT_GT(sizeBeforeClose, bytes.size() - 64 * 1024);
}

const LongFileCase kLongFiles[] = {
    {"utf8", "UTF-8", "UTF-8", "\xEF\xBB\xBF"},
    {"windows1251", "windows-1251", "WINDOWS-1251", ""},
    {"utf16", "UTF-16", "UTF-16LE", "\xFF\xFE"},
};

INSTANTIATE_TEST_SUITE_P(Xml, WriterLongFile, ::testing::ValuesIn(kLongFiles),
                         [](const auto& p) { return std::string(p.param.name); });

// Failures of a file found while the document goes out are reported where
// the script finishes it, as for a short document: an error at Закрыть,
// none at the writes before.
struct LateFailureCase {
    const char* name;
    const char* path; // "{dir}" for the scratch folder
    const char* encoding;
    const char* lastText; // written after the long document's elements
    const char* error;
    const char* fileAfter; // nullptr: not looked at
};

void PrintTo(const LateFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterLateFailure : public ::testing::TestWithParam<LateFailureCase> {};

TEST_P(WriterLateFailure, IsReportedAtClose) {
    const LateFailureCase& c = GetParam();
    ScratchFolder dir(std::string("xml_writer_late_") + c.name);
    std::string source = kLongDocument;
    source += std::string("Ф = Новый ЗаписьXML;\nФ.ОткрытьФайл(\"") + c.path + "\", \"" +
              c.encoding + "\");\nЗаписать(Ф);\nФ.ЗаписатьТекст(\"" + c.lastText +
              "\");\nСообщить(\"записано\");\nФ.Закрыть();";
    auto out = runXml(dir.place(source));
    EXPECT_EQ(out.output, "записано");
    EXPECT_EQ(out.error, dir.place(c.error));
    if (c.fileAfter) {
        EXPECT_EQ(dir.read("a.xml"), c.fileAfter);
    }
}

const LateFailureCase kLateFailures[] = {
    // Nothing of a document the encoding cannot hold stays in its file.
    {"unmappable_after_a_megabyte", "{dir}/a.xml", "windows-1251", "☃",
     "Ошибка при вызове метода контекста (Закрыть): Текст не может быть записан в кодировке "
     "windows-1251",
     ""},
    {"unmappable_before_a_failed_write", "/dev/full", "windows-1251", "☃",
     "Ошибка при вызове метода контекста (Закрыть): Текст не может быть записан в кодировке "
     "windows-1251",
     nullptr},
    {"device_full", "/dev/full", "UTF-8", "конец",
     "Ошибка при вызове метода контекста (Закрыть): Ошибка записи файла '/dev/full'", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Xml, WriterLateFailure, ::testing::ValuesIn(kLateFailures),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WriterFile, ShortDocumentOnAFullDeviceFailsAtClose) {
    auto out = runXml(R"(З = Новый ЗаписьXML;
З.ОткрытьФайл("/dev/full");
З.ЗаписатьНачалоЭлемента("a");
З.Закрыть();)");
    EXPECT_EQ(out.error,
              "Ошибка при вызове метода контекста (Закрыть): Ошибка записи файла '/dev/full'");
}

} // namespace
} // namespace bsl::xml::test
