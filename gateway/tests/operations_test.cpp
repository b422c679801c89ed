/*
 * Checks Operations from outside: request documents go in as strings and answers are compared as
 * whole documents, which pins element order, number formats and the Russian descriptions. Every
 * test starts from the same small seed and a fixed clock, so dates, prices and new mailing numbers
 * are predictable. The table tests run many requests against one Operations object and must
 * therefore leave its accounts unchanged. Tests that really send stand apart and read the effect
 * back through the balance and report paths.
 */
#include "operations.h"
#include "seed.h"

#include <gtest/gtest.h>

#include <string>

namespace gateway {
namespace {

// The expected values in the tests follow from this data. The balance of 10.00 pays for ten parts
// at 1.00. "lost" is a status without a column of its own in the report. The sums 100 and 50.5 are
// written short so that the answers 100.00 and 50.50 show the formatting. 1002 is the highest
// smsid, so the next mailing gets 1003. One rented number is current and one is not, and each has
// an incoming message.
constexpr const char* seed_xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<gateway>
  <account login="anna" password="secret" balance="10.00" price="1.00" alternativePrice="2.50">
    <source>Shop</source>
    <source>Магазин</source>
    <mailing smsid="1001" datetime="2026-11-02 10:15:00" text="Hello">
      <to number="+7001" status="delivered"/>
      <to number="+7002" status="notDelivered"/>
      <to number="+7003" status="delivered"/>
      <to number="+7004" status="lost"/>
    </mailing>
    <mailing smsid="1002" datetime="2026-12-01 18:30:05" text="Later">
      <to number="+7005" status="waiting"/>
      <to number="+7006" status="enqueued"/>
    </mailing>
    <payment datetime="2026-10-01 09:00:00" sum="100" descr="first"/>
    <payment datetime="2026-11-20 14:45:10" sum="50.5" descr="second"/>
    <rented number="+7100" actual="1"/>
    <rented number="+7101" actual="0"/>
    <incoming datetime="2026-11-03 08:01:00" to="+7100" from="+7200" text="hi"/>
    <incoming datetime="2026-12-02 12:00:30" to="+7101" from="+7201" text="stop"/>
  </account>
</gateway>)";

// serialise() writes this declaration with its line break and ends the document with another;
// data() reproduces both.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The elements that open a valid request, in the order the gateway expects. The C in 1C is Latin;
// a refusal case below uses the Cyrillic look-alike.
constexpr const char* envelope = "<login>anna</login><password>secret</password><app>1C</app>";

// GoogleTest builds a new fixture for each test, so money spent or mailings recorded in one never
// reach another.
class OperationsTest : public ::testing::Test {
protected:
    // A send without a datetime is dated by this fixed clock.
    Operations operations{parse_seed(seed_xml, "seed"), [] { return "2026-12-15 10:00:00"; }};

    // Puts the envelope before elements, so a test spells out only what its operation adds.
    // Requests that need a broken envelope or an XML declaration call operations.answer directly.
    std::string post(const std::string& path, const std::string& elements,
                     Endpoint endpoint = Endpoint::transport) {
        auto answer = operations.answer(endpoint, path,
                                        "<data>" + std::string(envelope) + elements + "</data>");
        // An unserved path is reported here; the empty string returned then lets the test go on to
        // its comparison instead of throwing on an empty optional.
        EXPECT_TRUE(answer.has_value()) << path;
        return answer.value_or("");
    }

    static std::string data(const std::string& inner) {
        return std::string(declaration) + "<data>" + inner + "</data>\n";
    }
    static std::string refusal(const std::string& code, const std::string& descr) {
        return data("<code>" + code + "</code><descr>" + descr + "</descr>");
    }
};

struct AnswerCase {
    const char* name;
    const char* path;
    Endpoint endpoint;
    const char* elements;
    const char* answer; // inside <data>
};

TEST_F(OperationsTest, AnswersEachOperation) {
    // The send cases use the action check, so no case alters what the next one sees. Mailing 1001
    // has allCol 4 while its columns add up to 3, because the "lost" recipient has none. With stop
    // 2026-12-01 the mailing of 18:30:05 that day is still included. Incoming messages carry the
    // sender's number in sum as well as in from. Two recipients with one part each cost 2 x 1.00;
    // channel 2 costs the alternative 2.50, and so do the two older flags when both are 1.
    const AnswerCase cases[] = {
        {"balance", "/balance.xml", Endpoint::transport, "",
         "<code>1</code><account>10.00</account>"},
        {"sender names", "/source.xml", Endpoint::transport, "",
         "<code>1</code><source><value>Shop</value><value>Магазин</value></source>"},
        {"all mailings", "/report.xml", Endpoint::transport, "",
         "<code>1</code>"
         "<sms><datetime>2026-11-02 10:15:00</datetime><smsid>1001</smsid><text>Hello</text>"
         "<allCol>4</allCol><deliveredCol>2</deliveredCol><notDeliveredCol>1</notDeliveredCol>"
         "<waitingCol>0</waitingCol><enqueuedCol>0</enqueuedCol></sms>"
         "<sms><datetime>2026-12-01 18:30:05</datetime><smsid>1002</smsid><text>Later</text>"
         "<allCol>2</allCol><deliveredCol>0</deliveredCol><notDeliveredCol>0</notDeliveredCol>"
         "<waitingCol>1</waitingCol><enqueuedCol>1</enqueuedCol></sms>"},
        {"mailings of a period, ends inclusive", "/report.xml", Endpoint::transport,
         "<start>2026-12-01</start><stop>2026-12-01</stop>",
         "<code>1</code>"
         "<sms><datetime>2026-12-01 18:30:05</datetime><smsid>1002</smsid><text>Later</text>"
         "<allCol>2</allCol><deliveredCol>0</deliveredCol><notDeliveredCol>0</notDeliveredCol>"
         "<waitingCol>1</waitingCol><enqueuedCol>1</enqueuedCol></sms>"},
        {"mailings of an empty period", "/report.xml", Endpoint::transport,
         "<start>2025-01-01</start><stop>2025-12-31</stop>", "<code>1</code>"},
        {"delivery report, groups in fixed order, unknown status last", "/report.xml",
         Endpoint::transport, "<smsid>1001</smsid>",
         "<code>1</code><detail><delivered><number>+7001</number><number>+7003</number>"
         "</delivered><notDelivered><number>+7002</number></notDelivered>"
         "<lost><number>+7004</number></lost></detail>"},
        {"all payments", "/payment.xml", Endpoint::transport, "",
         "<code>1</code><payment><datetime>2026-10-01 09:00:00</datetime><sum>100.00</sum>"
         "<descr>first</descr></payment><payment><datetime>2026-11-20 14:45:10</datetime>"
         "<sum>50.50</sum><descr>second</descr></payment>"},
        {"payments of a period", "/payment.xml", Endpoint::transport,
         "<start>2026-11-01</start><stop>2026-11-30</stop>",
         "<code>1</code><payment><datetime>2026-11-20 14:45:10</datetime><sum>50.50</sum>"
         "<descr>second</descr></payment>"},
        {"numbers rented now", "/API/XML/receivedArenda.php", Endpoint::account,
         "<actual>1</actual>", "<code>1</code><source><value>+7100</value></source>"},
        {"numbers ever rented", "/API/XML/receivedArenda.php", Endpoint::account, "",
         "<code>1</code><source><value>+7100</value><value>+7101</value></source>"},
        {"incoming messages to one number", "/API/XML/receivedSms.php", Endpoint::account,
         "<number>+7101</number>",
         "<code>1</code><payment><datetime>2026-12-02 12:00:30</datetime><sum>+7201</sum>"
         "<descr>stop</descr><from>+7201</from><to>+7101</to></payment>"},
        {"incoming messages of a period", "/API/XML/receivedSms.php", Endpoint::account,
         "<start>2026-11-01</start><stop>2026-11-30</stop>",
         "<code>1</code><payment><datetime>2026-11-03 08:01:00</datetime><sum>+7200</sum>"
         "<descr>hi</descr><from>+7200</from><to>+7100</to></payment>"},
        {"send check: two plain parts of 1.00 and one Cyrillic", "/send.xml", Endpoint::transport,
         "<source>Shop</source><action>check</action><channel>0</channel><text>Hi</text>"
         "<to number=\"+7001\"/><to number=\"+7002\">Привет</to>",
         "<code>1</code><allRecivers>2</allRecivers><priceOfSending>2.00</priceOfSending>"},
        {"send check, alternative channel priced apart", "/send.xml", Endpoint::transport,
         "<source>Shop</source><action>check</action><channel>2</channel><text>Hi</text>"
         "<to number=\"+7001\"/>",
         "<code>1</code><allRecivers>1</allRecivers><priceOfSending>2.50</priceOfSending>"},
        {"send check with the two flags of the older build", "/send.xml", Endpoint::transport,
         "<datetime>2026-12-20 09:00:00</datetime><source>Shop</source><action>check</action>"
         "<onlydelivery>1</onlydelivery><use_alfasource>1</use_alfasource><text>Hi</text>"
         "<to number=\"+7001\"/>",
         "<code>1</code><allRecivers>1</allRecivers><priceOfSending>2.50</priceOfSending>"},
    };
    for (const AnswerCase& c : cases) {
        // EXPECT rather than ASSERT, so one wrong case does not hide the rest.
        EXPECT_EQ(post(c.path, c.elements, c.endpoint), data(c.answer)) << c.name;
    }
}

// The first recipient gets the common text, the second its own. Each text is one character over
// the limit of a single SMS, 160 for Latin and 70 for Cyrillic, and a split text has less room per
// part. 161 / 153 and 71 / 67 both round up to 2, so 4 parts at 1.00 cost 4.00.
TEST_F(OperationsTest, LongTextsCostOnePricePerPart) {
    const std::string latin(161, 'a'); // 2 parts of 153
    std::string cyrillic;
    // Each letter takes two bytes in UTF-8. Counting bytes would see 142 units, 3 parts of 67, and
    // a total of 5.00; the expected 4.00 shows that characters are counted.
    for (int i = 0; i < 71; ++i)
        cyrillic += "ж"; // 2 parts of 67
    EXPECT_EQ(post("/send.xml", "<source>Shop</source><action>check</action><channel>0</channel>"
                                "<text>" +
                                    latin + "</text><to number=\"1\"/><to number=\"2\">" +
                                    cyrillic + "</to>"),
              data("<code>1</code><allRecivers>2</allRecivers>"
                   "<priceOfSending>4.00</priceOfSending>"));
}

// Unlike AnswerCase this holds the entire body, because many cases break the envelope itself.
struct RefusalCase {
    const char* name;
    const char* path;
    const char* body;
    const char* code;
    const char* descr;
};

TEST_F(OperationsTest, RefusesWithCodeAndDescription) {
    // Neighbouring cases draw fine lines. A recipient without the number attribute is a structure
    // error, 3, while an empty number is a bad value, 9. In "stop before start" the element order
    // fails, not the dates, which are equal: stop is not expected there, so it is left over. An
    // element missing at the end gives the bare message; one missing earlier also names what
    // stands in its place. Login and password must match exactly, including case and blanks.
    const RefusalCase cases[] = {
        {"empty body", "/balance.xml", "", "2", "Неверный формат запроса"},
        {"not XML", "/balance.xml", "login=anna", "2", "Неверный формат запроса"},
        {"root not data", "/balance.xml", "<request><login>anna</login></request>", "2",
         "Неверный формат запроса"},
        {"no login", "/balance.xml", "<data><password>secret</password><app>1C</app></data>", "3",
         "Не указан элемент login (на его месте password)"},
        {"no password", "/balance.xml", "<data><login>anna</login><app>1C</app></data>", "3",
         "Не указан элемент password (на его месте app)"},
        {"no app", "/balance.xml", "<data><login>anna</login><password>secret</password></data>",
         "3", "Не указан элемент app"},
        {"envelope out of order", "/balance.xml",
         "<data><password>secret</password><login>anna</login><app>1C</app></data>", "3",
         "Не указан элемент login (на его месте password)"},
        {"wrong login", "/balance.xml",
         "<data><login>boris</login><password>secret</password><app>1C</app></data>", "4",
         "Неверный логин или пароль"},
        {"wrong password", "/balance.xml",
         "<data><login>anna</login><password>Secret</password><app>1C</app></data>", "4",
         "Неверный логин или пароль"},
        {"login not trimmed", "/balance.xml",
         "<data><login> anna</login><password>secret</password><app>1C</app></data>", "4",
         "Неверный логин или пароль"},
        {"wrong app (Cyrillic С)", "/balance.xml",
         "<data><login>anna</login><password>secret</password><app>1С</app></data>", "5",
         "Неизвестное приложение"},
        {"element left over", "/balance.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><x/></data>", "3",
         "Лишний элемент x"},
        {"send without recipients", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>0</channel><text>Hi</text></data>",
         "6", "Не указаны получатели"},
        {"send without text", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>0</channel><to number=\"1\"/></data>",
         "3", "Не указан элемент text (на его месте to)"},
        {"send without source", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<action>check</action><channel>0</channel><text>Hi</text><to number=\"1\"/></data>",
         "3", "Не указан элемент source (на его месте action)"},
        {"send without channel", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><text>Hi</text><to number=\"1\"/></data>",
         "3", "Не указан элемент channel (на его месте text)"},
        {"onlydelivery without use_alfasource", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><onlydelivery>0</onlydelivery><text>Hi</text>"
         "<to number=\"1\"/></data>",
         "3", "Не указан элемент use_alfasource (на его месте text)"},
        {"recipient without number", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>0</channel><text>Hi</text><to/></data>",
         "3", "Не указан атрибут number элемента to"},
        {"recipient with empty number", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>0</channel><text>Hi</text><to number=\"\"/></data>",
         "9", "Неверное значение элемента to: \"\""},
        {"unknown action", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>maybe</action><channel>0</channel><text>Hi</text><to number=\"1\"/></data>",
         "9", "Неверное значение элемента action: \"maybe\""},
        {"channel 3", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>3</channel><text>Hi</text><to number=\"1\"/></data>",
         "9", "Неверное значение элемента channel: \"3\""},
        {"datetime with grouped year", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<datetime>2 026-12-20 09:00:00</datetime><source>Shop</source><action>check</action>"
         "<channel>0</channel><text>Hi</text><to number=\"1\"/></data>",
         "9", "Неверное значение элемента datetime: \"2 026-12-20 09:00:00\""},
        {"empty text for a recipient", "/send.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app><source>Shop</source>"
         "<action>check</action><channel>0</channel><text></text><to number=\"1\"/></data>",
         "9", "Неверное значение элемента text: \"\""},
        {"start without stop", "/report.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<start>2026-01-01</start></data>",
         "3", "Не указан элемент stop"},
        {"stop before start", "/payment.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<stop>2026-01-01</stop><start>2026-01-01</start></data>",
         "3", "Лишний элемент stop"},
        {"date without leading zero", "/payment.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<start>2026-1-01</start><stop>2026-01-31</stop></data>",
         "9", "Неверное значение элемента start: \"2026-1-01\""},
        {"unknown mailing", "/report.xml",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<smsid>42</smsid></data>",
         "8", "Рассылка 42 не найдена"},
        {"actual not a flag", "/API/XML/receivedArenda.php",
         "<data><login>anna</login><password>secret</password><app>1C</app>"
         "<actual>yes</actual></data>",
         "9", "Неверное значение элемента actual: \"yes\""},
    };
    for (const RefusalCase& c : cases) {
        // The path alone tells the endpoint, so the table needs no column for it:
        // /API/XML/receivedArenda.php goes to account, /send.xml to transport.
        const Endpoint endpoint =
            std::string(c.path).rfind("/API/", 0) == 0 ? Endpoint::account : Endpoint::transport;
        // With value_or an unserved path shows up as an ordinary mismatch under the case's name.
        EXPECT_EQ(operations.answer(endpoint, c.path, c.body).value_or("<none>"),
                  refusal(c.code, c.descr))
            << c.name;
    }
}

TEST_F(OperationsTest, SendChargesTheAccountAndRecordsTheMailing) {
    // The first recipient brings a text of its own, the second falls back on the common one. Both
    // fit one part, so the price is 2 x 1.00 and the balance drops from 10.00 to 8.00.
    const std::string send =
        "<source>Shop</source><action>send</action><channel>0</channel><text>Hi %i%</text>"
        "<to number=\"+7009\">Hi Anna</to><to number=\"+7010\"/>";
    EXPECT_EQ(post("/send.xml", send),
              data("<code>1</code><allRecivers>2</allRecivers><priceOfSending>2.00</priceOfSending>"
                   "<smsid>1003</smsid>"));
    EXPECT_EQ(post("/balance.xml", ""), data("<code>1</code><account>8.00</account>"));
    // No datetime was sent, so the mailing carries the fixture's clock. The report shows the
    // common text with %i% untouched, not the first recipient's "Hi Anna", and both recipients
    // count as waiting.
    EXPECT_EQ(post("/report.xml", "<start>2026-12-15</start><stop>2026-12-15</stop>"),
              data("<code>1</code><sms><datetime>2026-12-15 10:00:00</datetime><smsid>1003</smsid>"
                   "<text>Hi %i%</text><allCol>2</allCol><deliveredCol>0</deliveredCol>"
                   "<notDeliveredCol>0</notDeliveredCol><waitingCol>2</waitingCol>"
                   "<enqueuedCol>0</enqueuedCol></sms>"));
    // The delivery report leaves out groups without recipients, so only waiting appears.
    EXPECT_EQ(post("/report.xml", "<smsid>1003</smsid>"),
              data("<code>1</code><detail><waiting><number>+7009</number><number>+7010</number>"
                   "</waiting></detail>"));
}

// With a datetime the mailing is dated by that moment rather than by the clock, and its recipient
// counts as enqueued where an immediate send gives waiting.
TEST_F(OperationsTest, ScheduledSendIsQueuedAtItsMoment) {
    post("/send.xml", "<datetime>2026-12-31 23:59:00</datetime><source>Shop</source>"
                      "<action>send</action><channel>1</channel><text>Hi</text><to number=\"1\"/>");
    // Had the mailing been dated by the clock, 2026-12-15, this one-day period would hold nothing.
    EXPECT_EQ(post("/report.xml", "<start>2026-12-31</start><stop>2026-12-31</stop>"),
              data("<code>1</code><sms><datetime>2026-12-31 23:59:00</datetime><smsid>1003</smsid>"
                   "<text>Hi</text><allCol>1</allCol><deliveredCol>0</deliveredCol>"
                   "<notDeliveredCol>0</notDeliveredCol><waitingCol>0</waitingCol>"
                   "<enqueuedCol>1</enqueuedCol></sms>"));
}

TEST_F(OperationsTest, CheckChangesNothing) {
    post("/send.xml", "<source>Shop</source><action>check</action><channel>0</channel>"
                      "<text>Hi</text><to number=\"1\"/>");
    EXPECT_EQ(post("/balance.xml", ""), data("<code>1</code><account>10.00</account>"));
    // 1003 is the number a real send would have received, so its absence shows that no mailing was
    // stored.
    EXPECT_EQ(post("/report.xml", "<smsid>1003</smsid>"), refusal("8", "Рассылка 1003 не найдена"));
}

// A mailing is accepted as a whole or not at all: the money would cover ten recipients, yet none
// is charged when the eleventh cannot be paid.
TEST_F(OperationsTest, SendBeyondTheBalanceIsRefusedAndChargesNothing) {
    std::string recipients;
    // 11 recipients with one part each cost 11.00, the smallest step above the balance of 10.00 at
    // this price.
    for (int i = 0; i < 11; ++i)
        recipients += "<to number=\"" + std::to_string(i) + "\"/>";
    EXPECT_EQ(post("/send.xml", "<source>Shop</source><action>send</action><channel>0</channel>"
                                "<text>Hi</text>" +
                                    recipients),
              refusal("7", "Недостаточно средств на счёте"));
    EXPECT_EQ(post("/balance.xml", ""), data("<code>1</code><account>10.00</account>"));
}

TEST_F(OperationsTest, ResetRestoresTheSeededAccounts) {
    // Spends 1.00 and uses up 1003, so that there is something to undo.
    post("/send.xml", "<source>Shop</source><action>send</action><channel>0</channel>"
                      "<text>Hi</text><to number=\"1\"/>");
    operations.reset();
    EXPECT_EQ(post("/balance.xml", ""), data("<code>1</code><account>10.00</account>"));
    // The smsid is 1003 again, as in a fresh gateway. If reset() restored the accounts but not the
    // numbering, this second send would get 1004.
    EXPECT_EQ(post("/send.xml", "<source>Shop</source><action>send</action><channel>0</channel>"
                                "<text>Hi</text><to number=\"1\"/>"),
              data("<code>1</code><allRecivers>1</allRecivers><priceOfSending>1.00</priceOfSending>"
                   "<smsid>1003</smsid>"));
}

// The body is a valid request throughout, so an empty result can come only from the pairing of
// path and endpoint.
TEST_F(OperationsTest, EachPathIsServedOnItsOwnEndpointOnly) {
    const std::string body = "<data>" + std::string(envelope) + "</data>";
    EXPECT_FALSE(operations.answer(Endpoint::account, "/balance.xml", body));
    EXPECT_FALSE(operations.answer(Endpoint::transport, "/API/XML/receivedSms.php", body));
    // Paths are matched exactly: neither a missing suffix nor a missing leading slash is forgiven.
    EXPECT_FALSE(operations.answer(Endpoint::transport, "/balance", body));
    EXPECT_FALSE(operations.answer(Endpoint::transport, "balance.xml", body));
    // Counter-check: the same body does get an answer where the path belongs.
    EXPECT_TRUE(operations.answer(Endpoint::account, "/API/XML/receivedSms.php", body));
}

// The parser must take the encoding from the declaration. The single bytes in source and text are
// not valid UTF-8, so read as such the document would be refused as malformed, with code 2.
TEST_F(OperationsTest, RequestsInOtherEncodingsAreReadByTheirDeclaration) {
    // "Магазин" in windows-1251
    const std::string body = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><data>" +
                             std::string(envelope) +
                             "<source>\xCC\xE0\xE3\xE0\xE7\xE8\xED</source><action>check</action>"
                             "<channel>0</channel><text>\xF2</text><to number=\"1\"/></data>";
    // One character in the text makes one part, hence 1.00. The envelope is plain ASCII and reads
    // the same in either encoding.
    EXPECT_EQ(
        operations.answer(Endpoint::transport, "/send.xml", body),
        data("<code>1</code><allRecivers>1</allRecivers><priceOfSending>1.00</priceOfSending>"));
}

} // namespace
} // namespace gateway
