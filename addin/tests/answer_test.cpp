// Walking a parsed answer: the name, text, attribute and position rules, the
// three-level cursor, and parsing (encodings, whitespace, entities).

#include "failure.h"
#include "fixture.h"
#include "xml/xml_document.h"

#include <gtest/gtest.h>

namespace nomvex::test {
namespace {

class Answer : public LeakCheck {};

const char* kReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<data>
  <code>1</code>
  <descr>Всё хорошо</descr>
  <sms id="10" status="доставлено">
    <phone>79001112233</phone>
    <part n="1">first</part>
    <part n="2"/>
  </sms>
  <sms id="11">
    <phone>79004445566</phone>
  </sms>
  <code>2</code>
  <empty></empty>
</data>)";

std::u16string lastReport(AddIn& addin) {
    const auto reports = addin->takeReports();
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? u"" : reports.back().description;
}

TEST_F(Answer, GetNodeReadsChildrenOfTheRoot) {
    AddIn addin;
    ASSERT_EQ(addin.answer(kReport), u"1");
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"code", u""}), u"1") << "the first of two, as text";
    EXPECT_EQ(addin->text(u"GetNode", {u"descr", u""}), u"Всё хорошо");
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"empty", u""}), u"");

    const CallResult grandchild = addin->call(u"ПолучитьНоду", {u"phone", u""});
    EXPECT_EQ(grandchild.type, VT_I4) << "only children of the root are searched";
    EXPECT_EQ(grandchild.number, 0);
    EXPECT_TRUE(addin->takeReports().empty());

    addin->call(u"ПолучитьНоду", {u"sms", u""});
    EXPECT_EQ(lastReport(addin), u"Element \"sms\" does not contain a single text node");
}

TEST_F(Answer, GetNodeAttributes) {
    AddIn addin;
    addin.answer("<data><balance currency=\"RUB\">12,50</balance><x/></data>");
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"balance", u"currency"}), u"12,50");
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"RUB");
    addin->call(u"ПолучитьНоду", {u"x", u"currency"});
    EXPECT_FALSE(lastReport(addin).empty()) << "a missing attribute fails GetNode";
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"RUB");
    // Not found: 0, and the attribute is not read.
    EXPECT_EQ(addin->call(u"ПолучитьНоду", {u"nothing", u"currency"}).type, VT_I4);
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Answer, ThreeLevelWalk) {
    AddIn addin;
    addin.answer(kReport);
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"data"}), u"1");
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 6);

    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду", {2, u"id"}), u"sms");
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"10");
    EXPECT_EQ(addin->get(u"КоличествоДетей1").number, 3);
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"phone", u"", -1}), u"79001112233");

    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду1", {1, u"n"}), u"part");
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"1");
    EXPECT_EQ(addin->get(u"КоличествоДетей2").number, 1);
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду1", {0, u""}), u"first");
    // With ChildNode1 set, GetChildNode reads its children.
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 0}), u"first");

    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду1", {2, u"n"}), u"part");
    EXPECT_EQ(addin->get(u"КоличествоДетей2").number, 0);

    // Attribute missing on the chosen node: "".
    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду", {3, u"status"}), u"sms");
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"");

    // Back at the parent level after a new AddParentNode.
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"data"}), u"1");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"descr", u"", -1}), u"Всё хорошо");
}

TEST_F(Answer, ParentNodeDescendsAndRestarts) {
    AddIn addin;
    addin.answer(kReport);
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"data"}), u"1");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"sms"}), u"1");
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 3);
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"phone", u"", -1}), u"79001112233");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"data"}), u"1");
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 6);

    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"nothing"}), u"0");
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 6) << "count kept";
    addin->call(u"ЗадатьДочернююНоду", {0, u""});
    EXPECT_FALSE(lastReport(addin).empty()) << "no parent any more";

    // The declaration is the first top-level node.
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"xml"}), u"1");
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 0);
}

TEST_F(Answer, PositionsOutOfRange) {
    AddIn addin;
    addin.answer(kReport);
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    addin->call(u"ЗадатьДочернююНоду", {6, u""});
    EXPECT_EQ(lastReport(addin), u"List index out of bounds (6)");
    addin->call(u"ЗадатьДочернююНоду", {-1, u""});
    EXPECT_EQ(lastReport(addin), u"List index out of bounds (-1)");
    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду", {0, u""}), u"code");
    addin->call(u"ЗадатьДочернююНоду1", {5, u""});
    EXPECT_EQ(lastReport(addin), u"List index out of bounds (5)");
    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду1", {0, u""}), u"#text");
    addin->call(u"ПолучитьДочернююНоду1", {1, u""});
    EXPECT_EQ(lastReport(addin), u"List index out of bounds (1)");
    addin->call(u"ПолучитьДочернююНоду", {u"", u"", 3});
    EXPECT_EQ(lastReport(addin), u"List index out of bounds (3)");

    // A failed move keeps the previous node.
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду", {2, u""}), u"sms");
    addin->call(u"ЗадатьДочернююНоду", {99, u""});
    lastReport(addin);
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"phone", u"", -1}), u"79001112233");
}

TEST_F(Answer, GetChildNodeByNameMissesQuietly) {
    AddIn addin;
    addin.answer("<data><a x=\"1\">A</a></data>");
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    addin->text(u"ПолучитьДочернююНоду", {u"a", u"x", -1});
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"1");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"zzz", u"x", -1}), u"");
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"1") << "unchanged on a miss";
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"ignored", u"", 0}), u"A");
}

TEST_F(Answer, CursorsWithoutTheirBase) {
    AddIn addin;
    addin.answer("<data><a>1</a></data>");
    for (const auto& call : std::vector<std::pair<std::u16string, std::vector<Arg>>>{
             {u"ЗадатьДочернююНоду", {0, u""}},
             {u"ЗадатьДочернююНоду1", {0, u""}},
             {u"ПолучитьДочернююНоду1", {0, u""}},
             {u"ПолучитьДочернююНоду", {u"a", u"", -1}},
         }) {
        SCOPED_TRACE(u8(call.first));
        EXPECT_EQ(addin->call(call.first, call.second).type, VT_I4);
        EXPECT_FALSE(lastReport(addin).empty());
    }
}

TEST_F(Answer, NoAnswerYet) {
    AddIn addin;
    addin->call(u"ПолучитьНоду", {u"code", u""});
    const std::u16string message = lastReport(addin);
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, u"No active document");
    addin->call(u"ЗадатьРодительскуюНоду", {u"data"});
    EXPECT_EQ(lastReport(addin), message);
}

TEST_F(Answer, NodeKindsAndTheirNames) {
    AddIn addin;
    addin.answer(
        "<data><!--note--><a>x<b/>y</a><![CDATA[<raw>]]><?app run?><c><![CDATA[cd]]></c></data>");
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 5);
    const struct {
        LONG position;
        const char16_t* name;
    } children[] = {{0, u"#comment"}, {1, u"a"}, {2, u"#cdata-section"}, {3, u"app"}, {4, u"c"}};
    for (const auto& child : children)
        EXPECT_EQ(addin->text(u"ЗадатьДочернююНоду", {child.position, u""}), child.name);
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 0}), u"note");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 2}), u"<raw>");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 3}), u"run");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"c", u"", -1}), u"cd");
    addin->call(u"ПолучитьДочернююНоду", {u"a", u"", -1});
    EXPECT_EQ(lastReport(addin), u"Element \"a\" does not contain a single text node");
}

// An element's text is its text and CDATA pieces joined: comments and
// instructions beside them carry none, so a refusal cut up by them still
// reads as the gateway wrote it.
TEST_F(Answer, TextJoinsItsPiecesAndSkipsComments) {
    const struct {
        const char* element;
        const char16_t* text;
    } cases[] = {
        {"<descr>Неверный <!-- x -->пароль</descr>", u"Неверный пароль"},
        {"<descr><!--a-->Неверный<!--b--> пароль<!--c--></descr>", u"Неверный пароль"},
        {"<descr>a<![CDATA[<b>]]>c</descr>", u"a<b>c"},
        {"<descr><![CDATA[x]]><![CDATA[y]]></descr>", u"xy"},
        {"<descr>a<?pi skipped?>b</descr>", u"ab"},
        {"<descr><!-- only a comment --></descr>", u""},
        {"<descr>1&amp;2&#x41;</descr>", u"1&2A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        AddIn addin;
        ASSERT_EQ(addin.answer(std::string("<data><code>0</code>") + c.element + "</data>"), u"1");
        EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"descr", u""}), c.text);
        addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
        EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"descr", u"", -1}), c.text);
        addin->text(u"ЗадатьДочернююНоду", {0, u""});
        EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 0}), u"0");
    }

    // Text beside an element child still fails, naming the element.
    AddIn addin;
    ASSERT_EQ(addin.answer("<data><descr>a<!--c--><b/>c</descr></data>"), u"1");
    addin->call(u"ПолучитьНоду", {u"descr", u""});
    EXPECT_EQ(lastReport(addin), u"Element \"descr\" does not contain a single text node");
}

TEST_F(Answer, NamesAreExactAndNamespaceAware) {
    AddIn addin;
    addin.answer("<s:data xmlns:s=\"urn:SMS\" xmlns:o=\"urn:other\">"
                 "<s:code>1</s:code><o:code>2</o:code><s:Code>3</s:Code></s:data>");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"s:data"}), u"1");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"s:code", u"", -1}), u"1");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"code", u"", -1}), u"1") << "by local name";
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"o:code", u"", -1}), u"")
        << "another namespace does not match";
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"Code", u"", -1}), u"3");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"data"}), u"1") << "local name at the top";
}

TEST_F(Answer, IndentationAddsNoNodes) {
    AddIn addin;
    addin.answer("<data>\n  <a> </a>\n  <b>\n    <c>1</c>\n  </b>\n</data>\n");
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    EXPECT_EQ(addin->get(u"КоличествоДетей").number, 2);
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"a", u"", -1}), u" ")
        << "a sole whitespace text is the element's value";
    addin->text(u"ЗадатьДочернююНоду", {1, u""});
    EXPECT_EQ(addin->get(u"КоличествоДетей1").number, 1);
}

TEST_F(Answer, Encodings) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"windows-1251 declared",
         std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><data><t>") +
             "\xCF\xF0\xE8\xE2\xE5\xF2" + "</t></data>"},
        {"UTF-8 by default", "<data><t>Привет</t></data>"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<data><t>Привет</t></data>"},
        {"UTF-16LE with BOM",
         [] {
             std::string s = "\xFF\xFE";
             for (char16_t c : std::u16string(u"<data><t>Привет</t></data>")) {
                 s.push_back(static_cast<char>(c & 0xFF));
                 s.push_back(static_cast<char>(c >> 8));
             }
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddIn addin;
        ASSERT_EQ(addin.answer(c.bytes), u"1");
        EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"t", u""}), u"Привет");
    }
}

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The gateway never declares a document type: any declaration is refused
// before its subset is parsed, with its defaults, entities and expansions.
TEST_F(Answer, DocumentTypeDeclarationsAreRefused) {
    std::string laughs = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    std::string previous = "a";
    for (char name = 'b'; name <= 'k'; ++name) {
        laughs += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&" + previous + ";";
        laughs += "\">";
        previous = std::string(1, name);
    }
    laughs += "]><d>&k;</d>";
    std::string defaults = "<!DOCTYPE data [<!ATTLIST e";
    for (int i = 0; i < 2000; ++i)
        defaults += " d" + std::to_string(i) + " CDATA 'x'";
    defaults += ">]><data><e/><e/><e/></data>";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an internal entity", "<!DOCTYPE data [<!ENTITY who \"мир\">]><data><t>&who;</t></data>"},
        {"an external entity",
         "<!DOCTYPE data [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><data><t>&secret;</t>"
         "</data>"},
        {"an external subset", "<!DOCTYPE data SYSTEM \"http://127.0.0.1:1/d.dtd\"><data/>"},
        {"nested entities", laughs},
        {"attribute defaults", defaults},
        {"after the declaration, a comment and an instruction",
         "<?xml version=\"1.0\"?><!-- c --><?pi x?>\n<!DOCTYPE data><data/>"},
        {"in UTF-16", utf16le("<!DOCTYPE data><data/>")},
        {"in windows-1251",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><!DOCTYPE data []><data/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddIn addin;
        EXPECT_EQ(addin.answer(c.bytes),
                  u"Ошибка разбора XML: в ответе объявление типа документа (DOCTYPE), такие "
                  u"ответы не принимаются");
        addin->call(u"ПолучитьНоду", {u"t", u""});
        EXPECT_EQ(lastReport(addin), u"No active document");
    }

    // Where the scan before parsing cannot read the bytes, the parser refuses
    // the declaration itself (or the encoding).
    std::string ucs4;
    for (char c : std::string("<!DOCTYPE d [<!ENTITY a 'x'>]><d>&a;</d>"))
        ucs4 += std::string(1, c) + std::string(3, '\0');
    AddIn addin;
    EXPECT_NE(addin.answer(ucs4), u"1");

    // Markup that only looks like one is no declaration.
    EXPECT_EQ(addin.answer("<data><!-- <!DOCTYPE x> --><![CDATA[<!DOCTYPE y>]]></data>"), u"1");
}

TEST_F(Answer, CursorOutlivesTheAnswer) {
    AddIn addin;
    addin.answer("<data><list><item>old</item></list></data>");
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    addin->text(u"ЗадатьДочернююНоду", {0, u""});
    addin.answer("<data><code>1</code></data>");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"item", u"", -1}), u"old");
    EXPECT_EQ(addin->text(u"ПолучитьНоду", {u"code", u""}), u"1");

    // Even an unparsed answer leaves the old cursor readable.
    EXPECT_NE(addin.answer("broken"), u"1");
    EXPECT_EQ(addin->text(u"ПолучитьДочернююНоду", {u"item", u"", -1}), u"old");
    addin->call(u"ЗадатьРодительскуюНоду", {u"nothing"});
    EXPECT_EQ(lastReport(addin), u"No active document");
}

TEST_F(Answer, BuildPostWalkLikeAScript) {
    AddIn addin;
    addin->call(u"НачатьПодготовку", {u"data"});
    addin->call(u"ДобавитьНоду", {u"login", u"l", u"", u""});
    ScriptedExchange::steps.push_back(
        {"<data><code>1</code><senders><s>ONE</s><s>TWO</s></senders></data>", std::nullopt});
    ASSERT_EQ(addin->text(u"Пост", {u"http://gw/senders.xml"}), u"1");
    ASSERT_EQ(addin->text(u"ПолучитьНоду", {u"code", u""}), u"1");
    addin->text(u"ЗадатьРодительскуюНоду", {u"data"});
    addin->text(u"ЗадатьРодительскуюНоду", {u"senders"});
    std::vector<std::u16string> names;
    const LONG count = addin->get(u"КоличествоДетей").number;
    for (LONG i = 0; i < count; ++i) {
        addin->text(u"ЗадатьДочернююНоду", {i, u""});
        names.push_back(addin->text(u"ПолучитьДочернююНоду", {u"", u"", 0}));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ONE", u"TWO"}));
}

std::string withAttributes(std::size_t count, char quote = '"') {
    std::string tag = "<e";
    for (std::size_t i = 0; i < count; ++i)
        tag += " a" + std::to_string(i) + "=" + quote + quote;
    return tag + "/>";
}

// What parsing may cost is bounded before libxml2 pays it: attributes per
// element (its duplicate check is quadratic in them), the elements and
// attributes of the whole tree, and every node of any kind.
TEST_F(Answer, ParsingCostIsBounded) {
    xml::AnswerLimits limits;
    limits.elements = 50;
    limits.attributes = 100;
    limits.attributesPerElement = 8;
    limits.nodes = 120;
    const std::u16string perElement = u"Ошибка разбора XML: у элемента больше 8 атрибутов";
    const std::u16string nodes = u"Ошибка разбора XML: в ответе больше 120 узлов";
    const std::u16string doctype =
        u"Ошибка разбора XML: в ответе объявление типа документа (DOCTYPE), такие ответы не "
        u"принимаются";
    std::string manyElements = "<data>";
    for (int i = 0; i < 49; ++i) // and the root: 50
        manyElements += "<n/>";
    manyElements += "</data>";
    std::string manyAttributes = "<data>";
    for (int i = 0; i < 13; ++i)
        manyAttributes += withAttributes(8);
    manyAttributes += "</data>";
    // The root and 119 nodes of one kind: 120; one more is over.
    auto root = [](const std::string& node, int count) {
        std::string out = "<data>";
        for (int i = 0; i < count; ++i)
            out += node;
        return out + "</data>";
    };
    std::string namespaces = "<data>";
    for (int i = 0; i < 13; ++i) {
        namespaces += "<e";
        for (int n = 0; n < 8; ++n)
            namespaces += " xmlns:p" + std::to_string(n) + "=\"urn:" + std::to_string(n) + "\"";
        namespaces += "/>";
    }
    namespaces += "</data>";
    const struct {
        const char* what;
        std::string bytes;
        std::u16string failure; // empty: parsed
    } cases[] = {
        {"8 attributes", "<data>" + withAttributes(8) + "</data>", u""},
        {"9 attributes", "<data>" + withAttributes(9) + "</data>", perElement},
        {"9, quoted with apostrophes", "<data>" + withAttributes(9, '\'') + "</data>", perElement},
        {"'=' and '>' inside values do not count",
         "<data><e a=\"=>=>=>=>=>=>=>=>=>\" b='=>=>=>=>=>'/></data>", u""},
        {"comments, CDATA and instructions are no tags",
         "<data><!-- <x a= b= c= d= e= f= g= h= i=> --><![CDATA[<x a= b= c= d= e= f= g= h= i=>]]>"
         "<?pi a= b= c= d= e= f= g= h= i= ?></data>",
         u""},
        {"in an entity: no DTD at all",
         "<!DOCTYPE data [<!ENTITY t '" + withAttributes(9, '"') + "'>]><data>&t;</data>", doctype},
        {"in UTF-16", utf16le("<data>" + withAttributes(9) + "</data>"), perElement},
        {"defaulted by the DTD: no DTD at all",
         "<!DOCTYPE data [<!ATTLIST e d0 CDATA 'x' d1 CDATA 'x' d2 CDATA 'x' d3 CDATA 'x' d4 "
         "CDATA 'x' d5 CDATA 'x' d6 CDATA 'x' d7 CDATA 'x' d8 CDATA 'x'>]><data><e/></data>",
         doctype},
        {"50 elements", manyElements, u""},
        {"51 elements", manyElements.substr(0, manyElements.size() - 7) + "<n/></data>",
         u"Ошибка разбора XML: в ответе больше 50 элементов"},
        {"104 attributes", manyAttributes, u"Ошибка разбора XML: в ответе больше 100 атрибутов"},
        {"104 namespace declarations", namespaces,
         u"Ошибка разбора XML: в ответе больше 100 атрибутов"},
        {"119 comments", root("<!---->", 119), u""},
        {"120 comments", root("<!---->", 120), nodes},
        {"120 instructions", root("<?p?>", 120), nodes},
        {"120 CDATA sections between elements", root("<![CDATA[x]]><!---->", 60), nodes},
        {"text pieces between comments", root("x<!---->", 60), nodes},
        {"one text in many pieces is one node",
         root("&amp;&#65;&lt;", 2000) + "<!--" + std::string(50000, 'c') + "-->", u""},
        {"60 comments", root("<!---->", 60), u""},
        {"60 comments and the whitespace between them, counted before it is dropped",
         root("\n<!---->", 60), nodes},
        {"elements and attributes are nodes too", root(withAttributes(1), 49) + "", u""},
        {"one more", root(withAttributes(1) + "<!---->", 40), nodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            xml::Answer::parse(c.bytes, limits);
            EXPECT_EQ(c.failure, u"");
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), c.failure);
        }
    }

    // The add-in's own limits, through Пост's second half.
    AddIn addin;
    EXPECT_EQ(addin.answer("<data>" + withAttributes(257) + "</data>"),
              u"Ошибка разбора XML: у элемента больше 256 атрибутов");
    EXPECT_EQ(addin.answer("<data>" + withAttributes(256) + "</data>"), u"1");
}

} // namespace
} // namespace nomvex::test
