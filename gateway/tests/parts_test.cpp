#include "faults.h"
#include "formats.h"
#include "journal.h"
#include "model.h"
#include "options.h"
#include "seed.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace gateway {
namespace {

TEST(Formats, DatesAndMoments) {
    struct Case {
        const char* text;
        bool date;
        bool datetime;
    };
    const Case cases[] = {
        {"2026-12-15", true, false},
        {"2026-12-15 09:05:00", false, true},
        {"2026-13-01", false, false},
        {"2026-00-10", false, false},
        {"2026-12-32", false, false},
        {"2026-1-15", false, false},
        {"2 026-12-15", false, false},
        {"2026-12-15 24:00:00", false, false},
        {"2026-12-15 23:60:00", false, false},
        {"2026-12-15T09:05:00", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_date(c.text), c.date) << c.text;
        EXPECT_EQ(is_datetime(c.text), c.datetime) << c.text;
    }
}

TEST(Formats, MessageParts) {
    struct Case {
        std::string text;
        int parts;
    };
    std::string cyrillic_70, cyrillic_71;
    for (int i = 0; i < 70; ++i)
        cyrillic_70 += "я";
    cyrillic_71 = cyrillic_70 + "я";
    const Case cases[] = {
        {"", 1},
        {std::string(160, 'a'), 1},
        {std::string(161, 'a'), 2},
        {std::string(306, 'a'), 2},
        {std::string(307, 'a'), 3},
        {cyrillic_70, 1},
        {cyrillic_71, 2},
        {std::string(159, 'a') + "я", 3}, // one Cyrillic letter makes it all 70-per-part
    };
    for (const Case& c : cases)
        EXPECT_EQ(message_parts(c.text), c.parts) << c.text.size();
}

TEST(Money, ParsesAndFormatsKopecks) {
    struct Case {
        const char* text;
        Kopecks kopecks;
        const char* formatted;
    };
    const Case cases[] = {{"0", 0, "0.00"},
                          {"1500", 150000, "1500.00"},
                          {"1500.5", 150050, "1500.50"},
                          {"1500.05", 150005, "1500.05"},
                          {"-2.30", -230, "-2.30"}};
    for (const Case& c : cases) {
        EXPECT_EQ(parse_kopecks(c.text), c.kopecks) << c.text;
        EXPECT_EQ(format_kopecks(c.kopecks), c.formatted) << c.text;
    }
    for (const char* bad : {"", "1,50", "1.", ".5", "1.505", "abc", "1 500"}) {
        EXPECT_THROW(parse_kopecks(bad), std::invalid_argument) << bad;
    }
}

TEST(Faults, NamesAndParameters) {
    const Fault redirect = make_fault("303", {{"location", "https://127.0.0.1:1/x"}});
    EXPECT_EQ(redirect.kind, Fault::Kind::status);
    EXPECT_EQ(redirect.status, 303);
    EXPECT_EQ(redirect.location, "https://127.0.0.1:1/x");

    const Fault generic = make_fault("redirect", {{"status", "307"}});
    EXPECT_EQ(generic.status, 307);
    EXPECT_EQ(generic.location, "/balance.xml");

    EXPECT_EQ(make_fault("500", {}).status, 500);
    EXPECT_EQ(make_fault("not-xml", {}).kind, Fault::Kind::body);
    EXPECT_FALSE(make_fault("not-xml", {}).body.empty());
    EXPECT_EQ(make_fault("empty", {}).body, "");
    EXPECT_EQ(make_fault("slow", {{"delay_ms", "250"}}).delay.count(), 250);
    EXPECT_EQ(make_fault("drop", {}).kind, Fault::Kind::drop);
    EXPECT_EQ(make_fault("truncate", {}).kind, Fault::Kind::truncate);

    const Fault cookie = make_fault("answer", {{"header", "Set-Cookie:  id=1; Path=/"}});
    EXPECT_EQ(cookie.kind, Fault::Kind::answer);
    ASSERT_EQ(cookie.headers.size(), 1u);
    EXPECT_EQ(cookie.headers[0],
              std::make_pair(std::string("Set-Cookie"), std::string("id=1; Path=/")));

    EXPECT_THROW(make_fault("explode", {}), std::invalid_argument);
    EXPECT_THROW(make_fault("status", {{"status", "99"}}), std::invalid_argument);
    EXPECT_THROW(make_fault("status", {{"status", "5x"}}), std::invalid_argument);
    EXPECT_THROW(make_fault("slow", {{"delay", "1"}}), std::invalid_argument);
    EXPECT_THROW(make_fault("answer", {{"header", "no colon"}}), std::invalid_argument);
}

TEST(Faults, BookCountsUsesAndPrefersTheExactPath) {
    FaultBook book;
    book.arm("*", make_fault("500", {}));
    book.arm("/send.xml", make_fault("drop", {{"times", "2"}}));
    EXPECT_EQ(book.take("/send.xml")->kind, Fault::Kind::drop);
    EXPECT_EQ(book.take("/send.xml")->kind, Fault::Kind::drop);
    EXPECT_EQ(book.take("/send.xml")->kind, Fault::Kind::status); // "*" again
    EXPECT_EQ(book.take("/balance.xml")->kind, Fault::Kind::status);
    book.clear();
    EXPECT_FALSE(book.take("/send.xml"));
}

TEST(Journal, KeepsTextBodiesAsTextAndOthersAsBase64) {
    Journal journal;
    journal.record({"transport", "POST", "/send.xml", "HTTP/1.0", {{"Host", "h"}}, "<a>я</a>", ""});
    journal.record(
        {"account", "GET", "/x?y=1", "HTTP/1.1", {}, std::string("\x01\xff", 2), "drop"});
    const std::string xml = journal.render();
    EXPECT_NE(
        xml.find("<request seq=\"1\" endpoint=\"transport\" method=\"POST\" target=\"/send.xml\" "
                 "version=\"HTTP/1.0\" fault=\"\"><header name=\"Host\">h</header>"
                 "<body size=\"9\" encoding=\"text\">&lt;a&gt;я&lt;/a&gt;</body></request>"),
        std::string::npos)
        << xml;
    EXPECT_NE(xml.find("fault=\"drop\"><body size=\"2\" encoding=\"base64\">Af8=</body>"),
              std::string::npos)
        << xml;
    journal.clear();
    journal.record({"account", "GET", "/", "HTTP/1.1", {}, "", ""});
    EXPECT_NE(journal.render().find("seq=\"3\""), std::string::npos) << "numbering goes on";
}

TEST(Journal, WritesOneFilePerRequestWhenGivenAFolder) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "gateway-journal-test";
    std::filesystem::remove_all(folder);
    {
        Journal journal(folder);
        journal.record(
            {"transport", "POST", "/send.xml?a=b", "HTTP/1.0", {{"Host", "h"}}, "body", ""});
    }
    std::ifstream in(folder / "000001-POST-_send.xml.http", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "POST /send.xml?a=b HTTP/1.0\r\nHost: h\r\n\r\nbody");
    std::filesystem::remove_all(folder);
}

TEST(Seed, ReportsWhatIsWrongAndWhere) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<gateway", "seed: not well-formed XML"},
        {"<accounts/>", "seed: the root element must be <gateway>"},
        {"<gateway>\n<account password=\"p\" balance=\"1\" price=\"1\" alternativePrice=\"1\"/>"
         "</gateway>",
         "seed:2: <account> lacks the attribute \"login\""},
        {"<gateway><account login=\"l\" password=\"p\" balance=\"1,5\" price=\"1\" "
         "alternativePrice=\"1\"/></gateway>",
         "seed:1: attribute \"balance\": not an amount: \"1,5\""},
        {"<gateway><account login=\"l\" password=\"p\" balance=\"1\" price=\"1\" "
         "alternativePrice=\"1\"><bonus/></account></gateway>",
         "seed:1: unexpected <bonus> in <account>"},
    };
    for (const Case& c : cases) {
        try {
            parse_seed(c.xml, "seed");
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Seed, TheBundledDataFileLoads) {
    const auto accounts = load_seed(GATEWAY_DEFAULT_DATA);
    ASSERT_FALSE(accounts.empty());
    EXPECT_FALSE(accounts.front().sources.empty());
    EXPECT_THROW(load_seed("/nonexistent/accounts.xml"), std::runtime_error);
}

TEST(Options, ParsesTheCommandLine) {
    const Options o = parse_options({"--transport-port", "0", "--account-port", "8081", "--tls-dir",
                                     "/ca", "--tls-max", "1.1", "--journal-dir", "/j"},
                                    "/data.xml");
    EXPECT_EQ(o.transport_port, 0);
    EXPECT_EQ(o.account_port, 8081);
    EXPECT_EQ(o.certificate, "/ca/server.pem");
    EXPECT_EQ(o.private_key, "/ca/server.key");
    EXPECT_EQ(o.tls_max, TLS1_1_VERSION);
    EXPECT_EQ(o.tls_min, 0);
    EXPECT_EQ(o.data_file, "/data.xml");
    EXPECT_EQ(o.journal_dir, std::filesystem::path("/j"));

    const Options defaults = parse_options({"--cert", "c.pem", "--key", "k.pem"}, "/d.xml");
    EXPECT_EQ(defaults.transport_port, 7214);
    EXPECT_TRUE(parse_options({"--help"}, "/d.xml").help);

    const std::vector<std::vector<std::string>> bad = {
        {},                                                // no certificate
        {"--tls-dir", "/ca", "--transport-port", "65536"}, // port out of range
        {"--tls-dir", "/ca", "--account-port", "80x"},
        {"--tls-dir", "/ca", "--tls-min", "1.4"},
        {"--tls-dir", "/ca", "--colour", "red"},
        {"--tls-dir"},
    };
    for (const auto& args : bad)
        EXPECT_THROW(parse_options(args, "/d.xml"), std::invalid_argument);
}

} // namespace
} // namespace gateway
