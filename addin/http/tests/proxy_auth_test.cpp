/*
 * Checks the base64 and hash helpers against fixed values, then drives the challenge parser and
 * ProxyAuth with handwritten 407 challenges and no network. The ProxyAuth tests follow one path:
 * challenged() takes what the proxy offered and picks a scheme or throws HttpError, and
 * authorization() then gives the header value to send, empty while nothing has been asked. Digest
 * answers are read back through parseChallenges(), so those tests lean on the parser as well.
 * ProxyAuth keeps the chosen challenge and its nonce count between calls, so each test builds its
 * own object and the order of calls inside a test matters.
 */
#include "digests.h"
#include "proxy_auth.h"
#include "nomvex/http/http_error.h"
#include "platform/security_context.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace nomvex::http;

TEST(Digests, KnownValues) {
    EXPECT_EQ(base64(""), "");
    // One to three bytes walk through both padding lengths and none. "f" is 01100110, split into
    // 011001 (25, Z) and 10 filled up to 100000 (32, g), then two signs of padding.
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Eighty bytes do not fit one 64-byte block, so this checks that state is carried from one MD5
    // block to the next.
    EXPECT_EQ(
        md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks, the length spilling into the second.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Digests, Base64DecodesWhatItEncodes) {
    for (std::string bytes : {"", "f", "fo", "foo", "foob", "NTLMSSP\0\x02\xff\x80"}) {
        SCOPED_TRACE(bytes);
        // The decoder returns an optional, so a refused input fails here even for the empty
        // string: nullopt is not equal to "".
        EXPECT_EQ(base64Decode(base64(bytes)), bytes);
    }
    EXPECT_EQ(base64Decode("Zm9vYg"), "foob"); // padding left out
    // In turn: a character outside the alphabet, a lone character whose 6 bits cannot fill a byte,
    // a space inside, and one character left over after a full group of four.
    for (const char* broken : {"Zm9v!", "Z", "Zm 9v", "Zm9vY"})
        EXPECT_EQ(base64Decode(broken), std::nullopt) << broken;
}

// A comma separates parameters, challenges and the items of a quoted list alike. The first value
// therefore has to split into two challenges, at the comma before Basic and not at those inside
// qop, which makes four challenges from three values.
TEST(ProxyAuth, ParsesSeveralChallengesInOneValue) {
    auto challenges = parseChallenges(
        {"Digest realm=\"r \\\"1\\\"\", nonce=abc, qop=\"auth,auth-int\", Basic realm=\"b\"",
         "NTLM", "Negotiate YII="});
    // Fatal on purpose: the lines below index the vector up to 3.
    ASSERT_EQ(challenges.size(), 4u);
    EXPECT_EQ(challenges[0].scheme, "digest");
    EXPECT_EQ(challenges[0].params["realm"], "r \"1\"");
    EXPECT_EQ(challenges[0].params["nonce"], "abc");
    EXPECT_EQ(challenges[0].params["qop"], "auth,auth-int");
    EXPECT_EQ(challenges[1].scheme, "basic");
    EXPECT_EQ(challenges[1].params["realm"], "b");
    EXPECT_EQ(challenges[2].scheme, "ntlm");
    EXPECT_EQ(challenges[3].scheme, "negotiate");
    // "YII=" looks like a parameter with an empty value, but must come out as the token and leave
    // params empty.
    EXPECT_EQ(challenges[3].token, "YII=");
    EXPECT_TRUE(challenges[3].params.empty());
}

TEST(ProxyAuth, TellsTokensFromParameters) {
    // The expected challenges of one header value, in order. A challenge that carries parameters
    // instead of a token is expected with an empty token.
    struct Case {
        const char* value;
        std::vector<std::pair<std::string, std::string>> schemeAndToken;
    };
    const Case cases[] = {
        {"NTLM TlRMTVNTUAACAAAADAAMADAAAAA=", {{"ntlm", "TlRMTVNTUAACAAAADAAMADAAAAA="}}},
        {"NTLM TlRM+/==, Basic realm=\"x\"", {{"ntlm", "TlRM+/=="}, {"basic", ""}}},
        {"NTLM, Basic realm=x", {{"ntlm", ""}, {"basic", ""}}},
        {"Basic realm=x", {{"basic", ""}}},
        {"Negotiate   ", {{"negotiate", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto challenges = parseChallenges({c.value});
        // Must stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(challenges.size(), c.schemeAndToken.size());
        for (size_t i = 0; i < challenges.size(); ++i) {
            EXPECT_EQ(challenges[i].scheme, c.schemeAndToken[i].first);
            EXPECT_EQ(challenges[i].token, c.schemeAndToken[i].second);
        }
    }
    EXPECT_EQ(parseChallenges({"Basic realm=x"})[0].params["realm"], "x");
}

namespace {
// Splits a Digest answer into its fields with the challenge parser, as both share one syntax. A
// value that does not parse gives an empty map, and callers read with [], so a missing field shows
// up as "" and not as a crash.
std::map<std::string, std::string> digestFields(const std::string& header) {
    // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(header.rfind("Digest ", 0), 0u);
    auto parsed = parseChallenges({header});
    return parsed.empty() ? std::map<std::string, std::string>{} : parsed[0].params;
}
} // namespace

TEST(ProxyAuth, AnswersDigestPerRfc2617) {
    ProxySettings proxy{"p", 3128, "Mufasa", "Circle Of Life", true};
    ProxyAuth auth;
    EXPECT_EQ(auth.authorization(proxy, "POST", "http://h/"), "");
    auth.challenged({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                     "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                     "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""},
                    proxy, "p:3128", "HTTP/1.1 407 Proxy Authentication Required");
    auto fields = digestFields(auth.authorization(proxy, "GET", "/dir/index.html"));
    EXPECT_EQ(fields["username"], "Mufasa");
    EXPECT_EQ(fields["uri"], "/dir/index.html");
    // The proxy offered "auth,auth-int"; the answer must name the single one it used, as the hash
    // below is built for auth.
    EXPECT_EQ(fields["qop"], "auth");
    EXPECT_EQ(fields["nc"], "00000001");
    EXPECT_EQ(fields["opaque"], "5ccc069c403ebaf9f0171e9517f40e41");
    const std::string ha1 = md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = md5Hex("GET:/dir/index.html");
    // The client nonce is chosen by ProxyAuth, so the expected hash is worked out from the one
    // found in the answer.
    EXPECT_EQ(fields["response"], md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:" +
                                         fields["cnonce"] + ":auth:" + ha2));
    // With RFC 2617's own client nonce the formula gives its published answer.
    EXPECT_EQ(md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" + ha2),
              "6629fae49393a05397450978507c4ef1");
    // The count rises with each answer to the same nonce. The call made before the challenge gave
    // no answer and did not use up a number, so this second answer is 00000002.
    EXPECT_EQ(digestFields(auth.authorization(proxy, "GET", "/"))["nc"], "00000002");
}

TEST(ProxyAuth, AnswersDigestSha256PerRfc7616) {
    // The password has a small "of" here and a capital "Of" in the MD5 test. The published answers
    // depend on it, so the two must not be made alike.
    ProxySettings proxy{"p", 3128, "Mufasa", "Circle of Life", true};
    ProxyAuth auth;
    auth.challenged({"Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                     "algorithm=SHA-256, nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                     "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
                     "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                     "algorithm=MD5, nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\""},
                    proxy, "p:3128", "HTTP/1.1 407 Proxy Authentication Required");
    auto fields = digestFields(auth.authorization(proxy, "GET", "/dir/index.html"));
    // Both challenges share a nonce and differ in algorithm; the answer has to name the one it was
    // hashed with, here the first offered.
    EXPECT_EQ(fields["algorithm"], "SHA-256");
    const std::string ha1 = sha256Hex("Mufasa:http-auth@example.org:Circle of Life");
    const std::string ha2 = sha256Hex("GET:/dir/index.html");
    const std::string nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
    EXPECT_EQ(fields["response"],
              sha256Hex(ha1 + ":" + nonce + ":00000001:" + fields["cnonce"] + ":auth:" + ha2));
    // With RFC 7616's own client nonce the formula gives its published answer.
    EXPECT_EQ(sha256Hex(ha1 + ":" + nonce +
                        ":00000001:f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ:auth:" + ha2),
              "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

// Which scheme answers a 407, by what the proxy offers. Nothing goes before
// the proxy asks, and Basic only when nothing stronger is offered.
TEST(ProxyAuth, AnswersWithTheStrongestSchemeOfferedAndNothingBeforeAsked) {
    struct Case {
        const char* name;
        std::vector<std::string> offered;
        bool basicAllowed;
        std::string scheme;    // of the answer
        std::string algorithm; // Digest's, as sent
    };
    const std::vector<Case> cases = {
        {"Basic alone", {"Basic realm=\"p\""}, true, "Basic", ""},
        {"Digest over Basic",
         {"Basic realm=\"p\", Digest realm=\"r\", nonce=\"n\""},
         true,
         "Digest",
         ""},
        {"the proxy's first answerable Digest",
         {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256, Digest realm=\"r\", "
          "nonce=\"n\", algorithm=MD5, Basic realm=\"b\""},
         true,
         "Digest",
         "SHA-256"},
        {"an unknown algorithm passed over",
         {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256",
          "Digest realm=\"r\", nonce=\"m\", algorithm=MD5-sess"},
         true,
         "Digest",
         "MD5-sess"},
        {"a Digest without nonce passed over",
         {"Digest realm=\"r\", algorithm=MD5", "Basic realm=\"b\""},
         true,
         "Basic",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxySettings proxy{"p", 3128, "user", "pass", c.basicAllowed};
        ProxyAuth auth;
        EXPECT_EQ(auth.authorization(proxy, "POST", "http://h/"), "");
        auth.challenged(c.offered, proxy, "p:3128", "HTTP/1.1 407 Proxy Authentication Required");
        const std::string answer = auth.authorization(proxy, "POST", "http://h/");
        // Takes the text before the first space. An empty answer has none, so it is compared whole
        // and fails as an empty scheme.
        EXPECT_EQ(answer.substr(0, answer.find(' ')), c.scheme) << answer;
        if (c.scheme == "Basic") {
            // The text after the scheme is base64 of "user:pass".
            EXPECT_EQ(answer, "Basic dXNlcjpwYXNz");
        } else {
            // A challenge that named no algorithm must get an answer without one, which
            // digestFields() reads as "".
            EXPECT_EQ(digestFields(answer)["algorithm"], c.algorithm);
        }
    }

    // A handshake scheme, where the system has one, beats everything else.
    if (connectionBoundSchemesAvailable()) {
        ProxySettings proxy{"p", 3128, "user", "pass", true};
        ProxyAuth auth;
        auth.challenged({"Basic realm=\"p\"", "Digest realm=\"r\", nonce=\"n\"", "NTLM"}, proxy,
                        "p:3128", "HTTP/1.1 407 Proxy Authentication Required", true);
        // Only the scheme is compared, because the token after it comes from the system's security
        // package.
        EXPECT_EQ(auth.authorization(proxy, "POST", "http://h/").rfind("NTLM ", 0), 0u);
    }
}

TEST(ProxyAuth, BasicOnlyWhereAllowedAndUntilReset) {
    ProxySettings proxy{"p", 3128, "user", "pass", true};
    ProxyAuth auth;
    auth.challenged({"Basic realm=\"proxy\""}, proxy, "p:3128", "HTTP/1.0 407 Auth");
    EXPECT_EQ(auth.authorization(proxy, "POST", "x"), "Basic dXNlcjpwYXNz");
    // After a reset the earlier challenge is forgotten, and the client is back to sending nothing
    // until asked.
    auth.reset();
    EXPECT_EQ(auth.authorization(proxy, "POST", "x"), "");
    // The same challenge that was answered above must now be refused, and the refusal names the
    // scheme. The failed call leaves nothing to send either.
    proxy.basicAllowed = false;
    try {
        auth.challenged({"Basic realm=\"proxy\""}, proxy, "p:3128", "HTTP/1.0 407 Auth");
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()), "Прокси p:3128 требует проверку подлинности "
                                             "способом, который не поддерживается: basic");
    }
    EXPECT_EQ(auth.authorization(proxy, "POST", "x"), "");
}

TEST(ProxyAuth, FailsClearlyWhenItCannotAnswer) {
    ProxySettings proxy{"p", 3128, "user", "pass", false};
    ProxyAuth auth;
    const std::string status = "HTTP/1.1 407 Proxy Authentication Required";
    // The message lists refused schemes in lower case and in the order offered, so the expected
    // text has to grow in step with this list. NTLM and Negotiate are added only where they cannot
    // be answered; elsewhere they would be, and nothing would be thrown.
    std::vector<std::string> offered = {"Bearer realm=\"api\"", "HOBA"};
    std::string named = "bearer, hoba";
    // Where no security package answers NTLM or Negotiate, they are named too.
    if (!connectionBoundSchemesAvailable()) {
        offered.insert(offered.end(), {"NTLM", "Negotiate"});
        named += ", ntlm, negotiate";
    }
    try {
        auth.challenged(offered, proxy, "p:3128", status);
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Прокси p:3128 требует проверку подлинности способом, который не "
                  "поддерживается: " +
                      named);
        EXPECT_EQ(error.status(), 407);
    }
    // A user name of blanks counts as none. Basic is not allowed here either, yet the error is the
    // proxy's bare status line and not the message about unsupported schemes.
    ProxySettings anonymous{"p", 3128, "  ", "", false};
    try {
        auth.challenged({"Basic realm=x"}, anonymous, "p:3128", status);
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()), status);
        EXPECT_EQ(error.status(), 407);
    }
}
