// Building the request document, its serialisation, and `Пост` over a
// scripted transport: which failures fail the call and which become its
// result, and what each leaves behind.

#include "fixture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace nomvex::test {
namespace {

class Request : public LeakCheck {};

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string readFile(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Request, FlatDocumentWithTextsAndOneAttribute) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"login", u"x", u"", u""});
    addin->call(u"ДобавитьНоду", {u"to", u"", u"number", u"123"});
    addin->call(u"ДобавитьНоду", {u"to", u"", u"number", u"456"});
    addin->call(u"ДобавитьНоду", {u"text", u"Привет & <пока>", u"", u""});
    addin->call(u"ДобавитьНоду", {u"noattr", u"t", u"number", u""});
    addin->call(u"ДобавитьНоду", {u"noattr2", u"t", u"", u"value"});
    addin->call(u"AddNode", {u"q", u"", u"a", u"\"'<&>"});
    EXPECT_TRUE(addin->takeReports().empty());
    EXPECT_EQ(addin.request(),
              std::string(kDeclaration) +
                  "<data><login>x</login><to number=\"123\"/><to number=\"456\"/>"
                  "<text>Привет &amp; &lt;пока&gt;</text><noattr>t</noattr><noattr2>t</noattr2>"
                  "<q a=\"&quot;'&lt;&amp;&gt;\"/></data>\n");
}

// Every character class a user's text may hold, in an element's text and in
// an attribute value: what is escaped where, and what goes through as it is.
TEST_F(Request, EscapesTextsAndAttributeValues) {
    const char16_t astral[] = {0xD83D, 0xDE00, 0};
    const struct {
        const char* what;
        std::u16string value;
        const char* asText;
        const char* asAttribute;
    } cases[] = {
        {"markup", u"<a href=\"x\">&amp;</a>", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;",
         "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"},
        {"apostrophe", u"it's", "it's", "it's"},
        {"tab, line feed, carriage return", u"a\tb\nc\rd\r\n", "a\tb\nc&#13;d&#13;\n",
         "a&#9;b&#10;c&#13;d&#13;&#10;"},
        {"end of a CDATA section", u"]]>", "]]&gt;", "]]&gt;"},
        {"Cyrillic and a character beyond U+FFFF", u"Привет " + std::u16string(astral),
         "Привет \xF0\x9F\x98\x80", "Привет \xF0\x9F\x98\x80"},
        {"DEL and C1 controls", u"\u007F\u0080\u0085\u009F", "\x7F\u0080\u0085\u009F",
         "\x7F\u0080\u0085\u009F"},
        {"line and paragraph separators", u"\u2028\u2029", "\u2028\u2029", "\u2028\u2029"},
        {"spaces only", u"   ", "   ", "   "},
        {"an entity's look", u"&#13;&lt;", "&amp;#13;&amp;lt;", "&amp;#13;&amp;lt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddIn addin;
        addin->call(u"НачатьПодготовку", {u"data"});
        addin->call(u"ДобавитьНоду", {u"text", c.value, u"", u""});
        addin->call(u"ДобавитьНоду", {u"to", u"", u"number", c.value});
        EXPECT_TRUE(addin->takeReports().empty());
        EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<data><text>" + c.asText +
                                       "</text><to number=\"" + c.asAttribute + "\"/></data>\n");
    }
}

// Elements without content close themselves; so does a root without
// elements.
TEST_F(Request, EmptyElementsCloseThemselves) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<data/>\n");
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    addin->call(u"ДобавитьНоду", {u"b", u"", u"", u"no name, no attribute"});
    EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<data><a/><b/></data>\n");
    addin->call(u"ДобавитьНоду", {u"c", u"1", u"", u""});
    EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<data><a/><b/><c>1</c></data>\n");
}

// A mailing's document grows far past its first block: every element stays
// in its place, and the root is closed once, at the end.
TEST_F(Request, LargeDocumentKeepsEveryElementInOrder) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"text", u"Здравствуйте!", u"", u""});
    std::string expected = std::string(kDeclaration) + "<data><text>Здравствуйте!</text>";
    for (int i = 0; i < 20000; ++i) {
        const std::string number = "+7900" + std::to_string(1000000 + i);
        addin->call(u"ДобавитьНоду", {u"to", u"", u"number", u16(number)});
        expected += "<to number=\"" + number + "\"/>";
    }
    EXPECT_TRUE(addin->takeReports().empty());
    EXPECT_EQ(addin.request(), expected + "</data>\n");
}

TEST_F(Request, NewDocumentReplacesTheOld) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"a", u"1", u"", u""});
    addin->call(u"BeginSending", {u"root"});
    addin->call(u"ДобавитьНоду", {u"b", u"2", u"", u""});
    EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<root><b>2</b></root>\n");
}

TEST_F(Request, InvalidNamesFail) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    for (const std::u16string& bad :
         {std::u16string(), std::u16string(u"1a"), std::u16string(u"a b"), std::u16string(u"<x>"),
          std::u16string(u"a\0b", 3)}) {
        SCOPED_TRACE(u8(bad));
        addin->call(u"ДобавитьНоду", {bad, u"t", u"", u""});
        EXPECT_EQ(addin->takeReports().size(), 1u);
        if (!bad.empty()) { // an empty attribute name just means no attribute
            addin->call(u"ДобавитьНоду", {u"ok", u"t", bad, u"v"});
            EXPECT_EQ(addin->takeReports().size(), 1u) << "bad attribute name";
        }
    }
    // a bad attribute name fails after the element and its text were added
    EXPECT_EQ(addin.request(), std::string(kDeclaration) +
                                   "<data><ok>t</ok><ok>t</ok><ok>t</ok><ok>t</ok></data>\n");

    // A bad root leaves a document with a declaration and no root; the old
    // root name no longer matches anything.
    addin->call(u"НачатьПодготовку", {u""});
    EXPECT_EQ(addin->takeReports().size(), 1u);
    EXPECT_EQ(addin.request(), kDeclaration);
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(addin->takeReports().size(), 1u);
}

TEST_F(Request, BadAttributeNameKeepsTheElementAndWhatFollows) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"withbadattr", u"t", u"1bad", u"v"});
    EXPECT_EQ(addin->takeReports().size(), 1u);
    addin->call(u"ДобавитьНоду", {u"last", u"z", u"", u""});
    EXPECT_TRUE(addin->takeReports().empty());
    EXPECT_EQ(addin.request(), std::string(kDeclaration) +
                                   "<data><withbadattr>t</withbadattr><last>z</last></data>\n");
}

// A text or attribute value with a character XML 1.0 cannot carry would
// make the whole document not well-formed (or, for a NUL, cut the text):
// `ДобавитьНоду` refuses it, naming the element, and adds nothing.
TEST_F(Request, TextsXmlCannotCarryAreRefused) {
    const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
    const char16_t lone_low[] = {0xDC00, u'b', 0};
    const char16_t reversed[] = {0xDC00, 0xD800, 0};
    const char16_t high_at_end[] = {u'a', u'b', 0xDBFF, 0};
    const struct {
        const char* what;
        std::u16string text;
        const char16_t* character;
        int position;
    } bad[] = {
        {"NUL", std::u16string(u"СМС\0хвост", 9), u"U+0000", 4},
        {"U+0001", u"\u0001", u"U+0001", 1},
        {"bell", u"ab\u0007", u"U+0007", 3},
        {"vertical tab", u"a\u000Bb", u"U+000B", 2},
        {"form feed", u"a\u000C", u"U+000C", 2},
        {"U+001F", u"\u001F", u"U+001F", 1},
        {"U+FFFE", u"x\uFFFE", u"U+FFFE", 2},
        {"U+FFFF", u"\uFFFF", u"U+FFFF", 1},
        {"a lone high surrogate", lone_high, u"U+D800", 2},
        {"a lone low surrogate", lone_low, u"U+DC00", 1},
        {"a pair in the wrong order", reversed, u"U+DC00", 1},
        {"a high surrogate at the end", high_at_end, u"U+DBFF", 3},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        AddIn addin;
        addin->call(u"НачатьПодготовку", {u"data"});
        addin->call(u"ДобавитьНоду", {u"login", u"x", u"", u""});
        const std::u16string where = u" содержит символ " + std::u16string(c.character) +
                                     u" (позиция " + u16(std::to_string(c.position)) +
                                     u"), который нельзя передать в XML";

        EXPECT_EQ(addin->call(u"ДобавитьНоду", {u"text", c.text, u"", u""}).type, VT_I4);
        auto reports = addin->takeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description, u"Текст элемента \"text\"" + where);

        addin->call(u"ДобавитьНоду", {u"to", u"", u"number", c.text});
        reports = addin->takeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description, u"Значение атрибута \"number\" элемента \"to\"" + where);

        // Nothing was added; what is sent is well-formed.
        EXPECT_EQ(addin.request(), std::string(kDeclaration) + "<data><login>x</login></data>\n");
    }

    // What XML carries goes through unchanged.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    const std::u16string good[] = {u"tab\tlf\ncr\r", pair, u"\uD7FF\uE000\uFFFD", u" "};
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    for (const auto& text : good) {
        addin->call(u"ДобавитьНоду", {u"text", text, u"", u""});
        addin->call(u"ДобавитьНоду", {u"to", u"", u"number", text});
    }
    EXPECT_TRUE(addin->takeReports().empty());
    const std::string sent = addin.request();
    EXPECT_NE(sent.find("<text>a\xF0\x9F\x98\x80"
                        "b</text>"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("<text>\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD</text>"), std::string::npos)
        << sent;
}

TEST_F(Request, NoDocumentYet) {
    AddIn addin;
    for (const char16_t* method : {u"ДобавитьНоду", u"Пост"}) {
        const CallResult result = addin->call(method, {u"a", u"", u"", u""});
        EXPECT_EQ(result.type, VT_I4);
        const auto reports = addin->takeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].description, u"No active document");
    }
    EXPECT_TRUE(ScriptedExchange::posted.empty());
}

TEST_F(Request, CompletedPostClosesTheRequest) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"login", u"Иван", u"", u""});
    ScriptedExchange::steps.push_back({"<data><code>1</code></data>", std::nullopt});
    EXPECT_EQ(addin->text(u"Пост", {u"https://gw.example/send.xml"}), u"1");
    ASSERT_EQ(ScriptedExchange::posted.size(), 1u);
    EXPECT_EQ(ScriptedExchange::posted[0].url, u"https://gw.example/send.xml");
    EXPECT_EQ(ScriptedExchange::posted[0].body,
              std::string(kDeclaration) + "<data><login>Иван</login></data>\n");
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"code", u""}), u"1");

    for (const char16_t* method : {u"ДобавитьНоду", u"Пост"}) {
        addin->call(method, {u"a", u"", u"", u""});
        const auto reports = addin->takeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description, u"No active document");
    }
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Request, FailedExchangeKeepsRequestAndPreviousAnswer) {
    AddIn addin;
    addin.answer("<data><code>1</code></data>");
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"a", u"b", u"", u""});
    ScriptedExchange::steps.push_back({"", u"HTTP/1.1 500 Internal Server Error"});
    ScriptedExchange::steps.push_back({"", u"Не удалось подключиться к gw.example:7214"});
    EXPECT_EQ(addin->text(u"Пост", {u"https://gw.example/send.xml"}),
              u"HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(addin->text(u"Пост", {u"https://gw.example/send.xml"}),
              u"Не удалось подключиться к gw.example:7214");
    // The same document went out both times; the old answer still reads.
    ASSERT_EQ(ScriptedExchange::posted.size(), 2u);
    EXPECT_EQ(ScriptedExchange::posted[0].body, ScriptedExchange::posted[1].body);
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"code", u""}), u"1");
    addin->call(u"ДобавитьНоду", {u"c", u"d", u"", u""});
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Request, UnparsableAnswerGivesTheParserMessage) {
    AddIn addin;
    addin.answer("<data><code>1</code></data>");
    for (const char* body : {"not xml", "", "<data><open></data>"}) {
        SCOPED_TRACE(body);
        addin->call(u"НачатьПодготовку", {u"data"});
        ScriptedExchange::steps.push_back({body, std::nullopt});
        const std::u16string result = addin->text(u"Пост", {u"http://gw/x"});
        EXPECT_NE(result, u"1");
        EXPECT_EQ(result.rfind(u"Ошибка разбора XML", 0), 0u) << u8(result);
        for (const char16_t* method : {u"ДобавитьНоду", u"ПолучитьНоду"}) {
            addin->call(method, {u"code", u"", u"", u""});
            const auto reports = addin->takeReports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].description, u"No active document");
        }
    }
}

TEST_F(Request, UrlThatIsNotTextFailsTheCall) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    const CallResult result = addin->call(u"Пост", {Arg(null)});
    EXPECT_EQ(result.type, VT_I4);
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, u"Параметр номер 1 не может быть преобразован в строку.");
    EXPECT_TRUE(ScriptedExchange::posted.empty());
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_TRUE(addin->takeReports().empty()) << "the request stays open";
}

TEST_F(Request, TestModeWritesBothFilesWithoutThePassword) {
    AddIn addin;
    const std::u16string requestFile = platform::testModeFile(u"req.xml");
    const std::u16string answerFile = platform::testModeFile(u"res.xml");
    std::filesystem::remove(std::filesystem::path(requestFile));
    std::filesystem::remove(std::filesystem::path(answerFile));
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(1)), S_OK);
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"login", u"user", u"", u""});
    addin->call(u"ДобавитьНоду", {u"password", u"секрет", u"", u""});
    // Wherever the password stands: as an attribute too, on any element.
    addin->call(u"ДобавитьНоду", {u"auth", u"", u"password", u"тайна"});
    addin->call(u"ДобавитьНоду", {u"password", u"", u"password", u"пароль"});
    addin->call(u"ДобавитьНоду", {u"password", u"", u"", u""});
    ScriptedExchange::steps.push_back(
        {"<data><code>1</code><descr>Готово</descr></data>", std::nullopt});
    EXPECT_EQ(addin->text(u"Пост", {u"http://gw/send.xml"}), u"1");

    EXPECT_EQ(ScriptedExchange::posted[0].body,
              std::string(kDeclaration) +
                  "<data><login>user</login><password>секрет</password>"
                  "<auth password=\"тайна\"/><password password=\"пароль\"/><password/></data>\n")
        << "the gateway gets the password";
    const std::string written = readFile(requestFile);
    EXPECT_EQ(written, std::string(kDeclaration) +
                           "<data><login>user</login><password>********</password>"
                           "<auth password=\"********\"/><password password=\"********\"/>"
                           "<password/></data>\n");
    for (const char* secret : {"секрет", "тайна", "пароль"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    EXPECT_EQ(readFile(answerFile),
              std::string(kDeclaration) + "<data><code>1</code><descr>Готово</descr></data>\n");
}

// The test-mode copy masks the password by element and attribute name only:
// the same word elsewhere (in a text, a value, a longer name, the markup a
// text holds) stays as it is.
TEST_F(Request, TestModeMasksByNameOnly) {
    const struct {
        const char* what;
        std::u16string name, text, attribute, value;
        const char* sent;
        const char* written;
    } cases[] = {
        {"the word as a text", u"text", u"password", u"", u"", "<text>password</text>",
         "<text>password</text>"},
        {"the word as a value", u"to", u"", u"number", u"password", "<to number=\"password\"/>",
         "<to number=\"password\"/>"},
        {"longer names", u"passwords", u"x", u"passwordx", u"y",
         "<passwords passwordx=\"y\">x</passwords>", "<passwords passwordx=\"y\">x</passwords>"},
        {"an attribute that looks like the secret one", u"text", u"", u"a",
         u"password=\"x\" password=\"y", "<text a=\"password=&quot;x&quot; password=&quot;y\"/>",
         "<text a=\"password=&quot;x&quot; password=&quot;y\"/>"},
        {"markup in the secret text", u"password", u"</password><x>", u"", u"",
         "<password>&lt;/password&gt;&lt;x&gt;</password>", "<password>********</password>"},
        {"a password element with another attribute", u"password", u"секрет", u"number", u"1",
         "<password number=\"1\">секрет</password>", "<password number=\"1\">********</password>"},
        {"a password attribute beside a text", u"auth", u"открыто", u"password", u"a\"b",
         "<auth password=\"a&quot;b\">открыто</auth>",
         "<auth password=\"********\">открыто</auth>"},
    };
    const std::u16string requestFile = platform::testModeFile(u"req.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(std::filesystem::path(requestFile));
        ScriptedExchange::reset();
        AddIn addin;
        EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(1)), S_OK);
        addin->call(u"НачатьПодготовку", {u"data"});
        addin->call(u"ДобавитьНоду", {u"login", u"user", u"", u""});
        addin->call(u"ДобавитьНоду", {c.name, c.text, c.attribute, c.value});
        addin->call(u"ДобавитьНоду", {u"password", u"p", u"", u""});
        EXPECT_TRUE(addin->takeReports().empty());
        ScriptedExchange::steps.push_back({"<data/>", std::nullopt});
        EXPECT_EQ(addin->text(u"Пост", {u"http://gw/send.xml"}), u"1");
        ASSERT_EQ(ScriptedExchange::posted.size(), 1u);
        EXPECT_EQ(ScriptedExchange::posted[0].body, std::string(kDeclaration) +
                                                        "<data><login>user</login>" + c.sent +
                                                        "<password>p</password></data>\n");
        EXPECT_EQ(readFile(requestFile), std::string(kDeclaration) + "<data><login>user</login>" +
                                             c.written + "<password>********</password></data>\n");
    }
}

TEST_F(Request, ProxySettings) {
    AddIn addin;
    EXPECT_EQ(ScriptedExchange::latest().followRedirects, false);
    const ScriptedExchange::Settings& held = ScriptedExchange::latest();
    addin->call(u"ПараметрыПрокси", {1, u"proxy.local", 3128, u"user", u"pw"});
    EXPECT_TRUE(addin->takeReports().empty());
    ASSERT_TRUE(held.proxy);
    EXPECT_EQ(held.proxy->server, u"proxy.local");
    EXPECT_EQ(held.proxy->port, 3128);
    EXPECT_EQ(held.proxy->user, u"user");
    EXPECT_EQ(held.proxy->password, u"pw");
    EXPECT_TRUE(held.proxy->basicAllowed);
    EXPECT_EQ(held.followRedirects, true);

    // Off: anything goes in the other parameters, redirects stay on.
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    addin->call(u"ParametersProxy", {0, Arg(null), u"not a port", Arg(null), Arg(null)});
    EXPECT_TRUE(addin->takeReports().empty());
    EXPECT_EQ(held.proxy->server, u"");
    EXPECT_EQ(held.proxy->port, 0);
    EXPECT_FALSE(held.proxy->basicAllowed);
    EXPECT_EQ(held.followRedirects, true);

    // Blank user: no Basic authentication.
    addin->call(u"ПараметрыПрокси", {1, u"p", 8080, u"  \t", u"pw"});
    EXPECT_FALSE(held.proxy->basicAllowed);

    // A port that is no number fails after the server has been set.
    addin->call(u"ПараметрыПрокси", {1, u"other", u"abc", u"u", u"p"});
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description,
              u"Параметр номер 3 не может быть преобразован в целое число.");
    EXPECT_EQ(held.proxy->server, u"other");
    EXPECT_EQ(held.proxy->port, 8080);
}

// A document sent with `Пост` to a scripted "1".
void postDocument(AddIn& addin) {
    addin->call(u"НачатьПодготовку", {u"data"});
    ScriptedExchange::steps.push_back({"<data/>", std::nullopt});
    EXPECT_EQ(addin->text(u"Пост", {u"https://gw.example/send.xml"}), u"1");
}

struct HeldProxy {
    std::u16string server;
    int port;
    bool basicAllowed;
    bool followRedirects;
};

void expectHeld(const ScriptedExchange::Settings& held, const HeldProxy& expected,
                const std::u16string& folder) {
    ASSERT_TRUE(held.proxy) << "the transport was never told a proxy";
    EXPECT_EQ(held.proxy->server, expected.server);
    EXPECT_EQ(held.proxy->port, expected.port);
    EXPECT_EQ(held.proxy->basicAllowed, expected.basicAllowed);
    EXPECT_EQ(held.followRedirects, expected.followRedirects);
    EXPECT_EQ(held.libraryFolder, folder);
}

// The transport hears of a setting once, when the script changes it, and
// holds it for every later `Пост`: nothing is handed over again per post.
TEST_F(Request, SettingsSetOnceReachEveryLaterPost) {
    AddIn addin;
    const std::u16string folder = ScriptedExchange::latest().libraryFolder.value_or(u"");
    postDocument(addin);
    addin->call(u"ПараметрыПрокси", {1, u"proxy.local", 3128, u"user", u"pw"});
    postDocument(addin);
    postDocument(addin);
    addin->call(u"ПараметрыПрокси", {0, u"", 0, u"", u""});
    postDocument(addin);
    EXPECT_TRUE(addin->takeReports().empty());

    const HeldProxy expected[] = {{u"", 0, false, false},
                                  {u"proxy.local", 3128, true, true},
                                  {u"proxy.local", 3128, true, true},
                                  {u"", 0, false, true}};
    ASSERT_EQ(ScriptedExchange::posted.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ScriptedExchange::posted[i].transport, ScriptedExchange::posted[0].transport);
        expectHeld(ScriptedExchange::posted[i].settings, expected[i], folder);
    }
}

// A second Init makes a new member object and with it a new transport, which
// starts from a fresh object's settings (no proxy, no redirects) and takes
// the settings given after it.
TEST_F(Request, ASecondInitHandsTheNewTransportFreshSettings) {
    AddIn addin;
    const std::u16string folder = ScriptedExchange::latest().libraryFolder.value_or(u"");
    addin->call(u"ПараметрыПрокси", {1, u"proxy.local", 3128, u"user", u"pw"});
    ASSERT_EQ(addin.init()->Init(&addin.connection()), S_OK);
    postDocument(addin);
    addin->call(u"ПараметрыПрокси", {1, u"other", 8080, u"", u""});
    postDocument(addin);

    ASSERT_EQ(ScriptedExchange::posted.size(), 2u);
    ASSERT_EQ(ScriptedExchange::transports.size(), 2u);
    EXPECT_EQ(ScriptedExchange::posted[0].transport, 1u) << "the new transport posts";
    EXPECT_EQ(ScriptedExchange::posted[1].transport, 1u);
    expectHeld(ScriptedExchange::posted[0].settings, {u"", 0, false, false}, folder);
    expectHeld(ScriptedExchange::posted[1].settings, {u"other", 8080, false, true}, folder);
}

TEST_F(Request, UseSsl23ChangesNothing) {
    AddIn addin;
    EXPECT_EQ(addin->text(u"ИспользоватьSSL23", {0}), u"");
    EXPECT_EQ(addin->text(u"UseSSL23", {1}), u"");
}

TEST_F(Request, LibraryFolderIsTheModulesFolder) {
    AddIn addin;
    const std::u16string module = platform::modulePath();
    const std::u16string folder = ScriptedExchange::latest().libraryFolder.value_or(u"");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(module.rfind(folder, 0), 0u);
    EXPECT_EQ(module.find_first_of(u"\\/:", folder.size()), std::u16string::npos);
}

} // namespace
} // namespace nomvex::test
