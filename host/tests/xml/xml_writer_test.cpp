// ЗаписьXML: the exact text and bytes it writes, and what it refuses.
#include <gtest/gtest.h>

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
// bytes, the file created at ОткрытьФайл and filled at Закрыть.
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

} // namespace
} // namespace bsl::xml::test
