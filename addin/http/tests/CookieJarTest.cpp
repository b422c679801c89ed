/*
 * Checks how cookies are stored, matched and expired: store takes an origin URL and one cookie
 * text, headerFor returns the text to send to a URL, and parseCookieDate reads expiry dates. Each
 * test owns its jar, so nothing passes between tests, but within a test the stores build on each
 * other and their order shows in the result. Expiry is tested by passing a fixed moment to both
 * calls, so nothing waits for real time.
 */
#include "CookieJar.h"

#include <gtest/gtest.h>

using namespace nomvex::http;
using namespace std::chrono_literals;

namespace {
Clock::time_point at(int year, unsigned month, unsigned day, int hour = 0) {
    using namespace std::chrono;
    return time_point_cast<Clock::duration>(
        sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
        hours{hour});
}
} // namespace

TEST(CookieJar, MatchesDomainPathAndSecure) {
    CookieJar jar;
    Url origin = parseUrl("https://www.gate.example/api/send.xml");
    jar.store(origin, "host=1");                               // host-only, path /api
    jar.store(origin, "wide=2; Domain=.Gate.Example; Path=/"); // whole domain
    jar.store(origin, "sec=3; Secure; Path=/");
    jar.store(origin, "deep=4; Path=/api/v2");
    jar.store(origin, "alien=5; Domain=other.example");      // refused
    jar.store(origin, "sub=6; Domain=sub.www.gate.example"); // refused: not a parent

    // Longer paths come first, then the order of storing: /api/v2 puts deep before host, which has
    // /api. /apix only shares letters with /api, not a path segment, so host stays out.
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.gate.example/api/x", "host=1; wide=2; sec=3"},
        {"https://www.gate.example/api/v2/x", "deep=4; host=1; wide=2; sec=3"},
        {"http://www.gate.example/api", "host=1; wide=2"},
        {"https://gate.example/api/x", "wide=2"},
        {"https://a.www.gate.example/api/x", "wide=2"},
        {"https://www.gate.example/apix", "wide=2; sec=3"},
        {"https://other.example/", ""},
        {"https://notgate.example/", ""},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(jar.headerFor(parseUrl(url)), expected);
    }
}

TEST(CookieJar, ReplacesExpiresAndDeletes) {
    CookieJar jar;
    Url origin = parseUrl("http://gate/");
    auto now = at(2026, 12, 15);
    jar.store(origin, "a=1", now);
    jar.store(origin, "a=2", now);
    EXPECT_EQ(jar.headerFor(origin, now), "a=2");
    jar.store(origin, "t=1; Max-Age=60", now);
    EXPECT_EQ(jar.headerFor(origin, now + 59s), "a=2; t=1");
    EXPECT_EQ(jar.headerFor(origin, now + 61s), "a=2");
    jar.store(origin, "e=1; Expires=Wed, 16 Dec 2026 00:00:00 GMT", now);
    EXPECT_EQ(jar.headerFor(origin, now + 23h), "a=2; e=1");
    EXPECT_EQ(jar.headerFor(origin, now + 25h), "a=2");
    // This store and the next delete by name, one with a zero age and one with a past date. t=1
    // shows up again at now, so the earlier lookups at later moments must not have erased it.
    jar.store(origin, "a=gone; Max-Age=0", now);
    jar.store(origin, "e=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT", now);
    EXPECT_EQ(jar.headerFor(origin, now), "t=1");
    // Max-Age wins over Expires.
    jar.store(origin, "m=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=100", now);
    EXPECT_EQ(jar.headerFor(origin, now), "t=1; m=1");
}

TEST(CookieJar, IgnoresBrokenCookies) {
    CookieJar jar;
    Url origin = parseUrl("http://gate/");
    for (const char* text : {"novalue", "=x", "a=b\x01", " ; a=1"})
        jar.store(origin, text);
    EXPECT_EQ(jar.size(), 0u);
}

TEST(CookieJar, ParsesTheUsualDateForms) {
    // A two-digit year 26 means 2026, and one-digit time fields are accepted.
    const auto expected = at(2026, 12, 16, 7) + 28min + 9s;
    for (const char* text : {"Wed, 16 Dec 2026 07:28:09 GMT", "Wednesday, 16-Dec-26 07:28:09 GMT",
                             "Wed Dec 16 07:28:09 2026", "16 December 2026 7:28:9"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCookieDate(text), expected);
    }
    // A date without a time is refused too, not read as midnight.
    for (const char* text : {"", "soon", "Wed, 32 Dec 2026 07:28:09 GMT", "16 Dec 2026",
                             "Wed, 16 Foo 2026 07:28:09 GMT", "16 Dec 1500 07:28:09"})
        EXPECT_FALSE(parseCookieDate(text)) << text;
}
