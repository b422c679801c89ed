#include "url.h"
#include "nomvex/http/http_error.h"

#include <gtest/gtest.h>

using namespace nomvex::http;

TEST(Url, ParsesWhatTheRequestNeeds) {
    struct Case {
        std::string text;
        bool secure;
        std::string host;
        int port;
        std::string target;
        std::string hostHeader;
    };
    const Case cases[] = {
        {"http://Gate.Example.com/send.xml", false, "gate.example.com", 80, "/send.xml",
         "gate.example.com"},
        {"https://gate.example.com:7214/send.xml?a=1#frag", true, "gate.example.com", 7214,
         "/send.xml?a=1", "gate.example.com:7214"},
        {"HTTPS://h:443", true, "h", 443, "/", "h"},
        {"http://h:80?x", false, "h", 80, "/?x", "h"},
        {"http://user:pw@h:8080/a b/\xd1\x84", false, "h", 8080, "/a%20b/%D1%84", "h:8080"},
        {"http://[::1]:9000/p", false, "::1", 9000, "/p", "[::1]:9000"},
        {"  http://h/  ", false, "h", 80, "/", "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Url url = parseUrl(c.text);
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target, c.target);
        EXPECT_EQ(url.hostHeader(), c.hostHeader);
    }
}

TEST(Url, RefusesWhatCannotBeSent) {
    for (const char* text : {"", "gate.example.com/send.xml", "ftp://h/", "http://", "http://:80/",
                             "http://h:0/", "http://h:65536/", "http://h:8x/", "http://h/a\r\nX: 1",
                             "http://h\x01/", "http://[::1/"}) {
        SCOPED_TRACE(text);
        try {
            parseUrl(text);
            ADD_FAILURE() << "accepted";
        } catch (const HttpError& error) {
            EXPECT_NE(std::string(error.what()).find("Неверный URL"), std::string::npos);
        }
    }
}

TEST(Url, ResolvesLocations) {
    Url base = parseUrl("https://gate.example.com:7214/api/v1/send.xml?x=1");
    const std::pair<const char*, const char*> cases[] = {
        {"http://other/p", "http://other/p"},
        {"//other:81/q", "https://other:81/q"},
        {"/abs?y=2", "https://gate.example.com:7214/abs?y=2"},
        {"next.xml", "https://gate.example.com:7214/api/v1/next.xml"},
        {"../up.xml", "https://gate.example.com:7214/api/up.xml"},
        {"./same/../here", "https://gate.example.com:7214/api/v1/here"},
        {"?z=3", "https://gate.example.com:7214/api/v1/send.xml?z=3"},
        {"/a/../../b#f", "https://gate.example.com:7214/b"},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(resolveUrl(base, reference).absolute(), expected);
    }
}

TEST(Url, MessagesNeverRepeatAPassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://user:s3cret@h:99999/send.xml", "http://user:***@h:99999/send.xml"},
        {"https://user:p@ss:w@rd@h:0/", "https://user:***@h:0/"},
        {"http://:s3cret@h:x/", "http://:***@h:x/"},
        {"http://user@h:x/", "http://user@h:x/"},
        {"http://h:x/a:b@c", "http://h:x/a:b@c"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        try {
            parseUrl(text);
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message, "Неверный URL \"" + shown + "\": неверный номер порта");
            EXPECT_EQ(message.find("s3cret"), std::string::npos);
        }
    }
}
