/*
 * Checks the cookie store from its matching rules to its limits. Cookies go in with store under
 * the URL that sent them and come out with headerFor as one ready header text, so most checks
 * compare that whole string, order included. Beyond matching and expiry, the tests cover dates too
 * far for the clock, domains that are public suffixes, secure cookies met by plain http, and the
 * dropping of old cookies when a jar is full. Jars are local to each test; where time matters, the
 * caller passes it in.
 */
#include "cookie_jar.h"

#include <gtest/gtest.h>

using namespace nomvex::http;
using namespace std::chrono_literals;

namespace {
Clock::time_point at(int year, unsigned month, unsigned day, int hour = 0) {
    using namespace std::chrono;
    // sys_days counts whole days in UTC, so the result does not depend on the local time zone. The
    // cast brings the sum in hours to the clock's own finer unit.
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
    // The date is 24 hours after now, so 23 hours later the cookie is still sent and 25 hours
    // later it is not.
    jar.store(origin, "e=1; Expires=Wed, 16 Dec 2026 00:00:00 GMT", now);
    EXPECT_EQ(jar.headerFor(origin, now + 23h), "a=2; e=1");
    EXPECT_EQ(jar.headerFor(origin, now + 25h), "a=2");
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
    // In turn: no equals sign, an empty name, a control character in the value, and an empty first
    // part before the semicolon. The last must not be rescued by taking a=1 as the cookie.
    for (const char* text : {"novalue", "=x", "a=b\x01", " ; a=1"})
        jar.store(origin, text);
    EXPECT_EQ(jar.size(), 0u);
}

TEST(CookieJar, ParsesTheUsualDateForms) {
    const auto expected = at(2026, 12, 16, 7) + 28min + 9s;
    for (const char* text : {"Wed, 16 Dec 2026 07:28:09 GMT", "Wednesday, 16-Dec-26 07:28:09 GMT",
                             "Wed Dec 16 07:28:09 2026", "16 December 2026 7:28:9"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCookieDate(text), expected);
    }
    // A day of 32, an unknown month, a missing time and the year 1500 each make the whole date
    // unreadable; no field is corrected or guessed.
    for (const char* text : {"", "soon", "Wed, 32 Dec 2026 07:28:09 GMT", "16 Dec 2026",
                             "Wed, 16 Foo 2026 07:28:09 GMT", "16 Dec 1500 07:28:09"})
        EXPECT_FALSE(parseCookieDate(text)) << text;
}

TEST(CookieJar, FarFutureExpiriesAreKept) {
    CookieJar jar;
    Url origin = parseUrl("https://gate/");
    auto now = at(2026, 12, 15);
    // Past what 64-bit nanoseconds hold: the clock's last moment.
    EXPECT_EQ(parseCookieDate("Fri, 31 Dec 9999 23:59:59 GMT"), Clock::time_point::max());
    // Signed 64-bit nanoseconds since 1970 run out in April 2262, so the first day of 2263 is
    // already past the end.
    EXPECT_EQ(parseCookieDate("Mon, 01 Jan 2263 00:00:00 GMT"), Clock::time_point::max());
    jar.store(origin, "y=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", now);
    jar.store(origin, "m=1; Max-Age=999999999999", now);
    // 9223372036 seconds still fit in 64-bit nanoseconds, but adding them to now would overflow.
    // The larger age above overflows in the conversion itself. Both must end as a far expiry, not
    // wrap into the past and delete the cookie.
    jar.store(origin, "n=1; Max-Age=9223372036", now);
    // 200 years on is about 2226, a moment the clock can still hold.
    EXPECT_EQ(jar.headerFor(origin, now + 24h * 365 * 200), "y=1; m=1; n=1");
}

TEST(CookieJar, NoCookieForAPublicSuffix) {
    // Letter case and a closing dot make no difference: "RU." counts like "ru".
    for (const char* suffix : {"com", "ru", "RU.", "co.uk", "com.ru", "msk.ru", "com.ua"})
        EXPECT_TRUE(isPublicSuffix(suffix)) << suffix;
    for (const char* name : {"example.com", "gate.ru", "shop.co.uk", "uk.com"})
        EXPECT_FALSE(isPublicSuffix(name)) << name;

    CookieJar jar;
    jar.store(parseUrl("https://shop.example.com/"), "a=1; Domain=com");
    jar.store(parseUrl("https://www.shop.co.uk/"), "b=1; Domain=co.uk");
    jar.store(parseUrl("https://www.shop.co.uk/"), "c=1; Domain=shop.co.uk");
    jar.store(parseUrl("https://gate.ru/"), "d=1; Domain=.ru");
    EXPECT_EQ(jar.headerFor(parseUrl("https://other.com/")), "");
    EXPECT_EQ(jar.headerFor(parseUrl("https://other.co.uk/")), "");
    EXPECT_EQ(jar.headerFor(parseUrl("https://evil.ru/")), "");
    EXPECT_EQ(jar.headerFor(parseUrl("https://shop.co.uk/")), "c=1");
    // A host that is itself a suffix keeps a host-only cookie.
    jar.store(parseUrl("http://localhost/"), "e=1; Domain=localhost");
    EXPECT_EQ(jar.headerFor(parseUrl("http://localhost/")), "e=1");
    EXPECT_EQ(jar.headerFor(parseUrl("http://a.localhost/")), "");
}

TEST(CookieJar, PlainHttpNeverSetsNorReplacesASecureCookie) {
    CookieJar jar;
    jar.store(parseUrl("https://gate.example/"), "s=good; Secure; Path=/");
    // Three plain http tries against the secure cookie: the same path would replace it, /api would
    // be sent ahead of it, and the www host would set it through the parent domain. All are
    // dropped, and so is t, which asks for Secure over http.
    jar.store(parseUrl("http://gate.example/"), "s=evil; Path=/");
    jar.store(parseUrl("http://gate.example/"), "s=shadow; Path=/api");
    jar.store(parseUrl("http://www.gate.example/"), "s=sub; Domain=gate.example");
    jar.store(parseUrl("http://gate.example/"), "t=1; Secure");
    EXPECT_EQ(jar.headerFor(parseUrl("https://gate.example/api/x")), "s=good");
    EXPECT_EQ(jar.headerFor(parseUrl("http://gate.example/api/x")), "");
    // Over https the cookie may change.
    jar.store(parseUrl("https://gate.example/"), "s=new; Path=/");
    // The new cookie came without Secure, so it also replaced that flag and is now sent over plain
    // http.
    EXPECT_EQ(jar.headerFor(parseUrl("http://gate.example/")), "s=new");
}

TEST(CookieJar, KeepsWithinItsLimitsDroppingTheOldest) {
    // The numbers bound the bytes of one cookie, the cookies of one host and the cookies of the
    // whole jar. The fourth cookie of host a pushes out a1. Then b3 would be the sixth in the jar,
    // so a2, the oldest of all, goes, although host b itself is within its three.
    CookieJar jar({10, 3, 5});
    auto now = at(2026, 12, 15);
    Url a = parseUrl("http://a.example/");
    Url b = parseUrl("http://b.example/");
    jar.store(a, "long=1234567", now); // 4 + 7 bytes > 10: refused
    EXPECT_EQ(jar.size(), 0u);
    for (const char* cookie : {"a1=1", "a2=2", "a3=3", "a4=4"})
        jar.store(a, cookie, now);
    EXPECT_EQ(jar.headerFor(a, now), "a2=2; a3=3; a4=4");
    jar.store(b, "b1=1", now);
    jar.store(b, "b2=2", now);
    jar.store(b, "b3=3", now);
    EXPECT_EQ(jar.size(), 5u);
    EXPECT_EQ(jar.headerFor(a, now), "a3=3; a4=4");
    EXPECT_EQ(jar.headerFor(b, now), "b1=1; b2=2; b3=3");
    // Expired ones make room first.
    CookieJar two({4096, 50, 2});
    two.store(a, "soon=1; Max-Age=1", now);
    two.store(a, "kept=1", now);
    // The jar holds two at most. At this moment soon has run out, so it is the one to go and kept
    // stays.
    two.store(a, "new=1", now + 2s);
    EXPECT_EQ(two.headerFor(a, now + 2s), "kept=1; new=1");
}
