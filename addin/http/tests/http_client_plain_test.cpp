// The client against scripted loopback servers: exact request bytes, status
// handling, redirects, cookies, proxy authentication and transport faults.
#include "digests.h"
#include "proxy_auth.h"
#include "platform/security_context.h"
#include "nomvex/http/http_client.h"
#include "support/scripted_server.h"
#include "tls/openssl_api.h"

#include <gtest/gtest.h>

#include <thread>

using namespace nomvex::http;
using namespace nomvex::http::test;
using namespace std::chrono_literals;

namespace {

// These lines are compared byte for byte inside whole requests, so their text, order and line ends
// are part of what is tested.
const std::string acceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
const std::string agentLine = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><login>l</login></data>";

// extra holds complete header lines, each with its own CRLF.
std::string ok(const std::string& content, const std::string& extra = "") {
    return answer("HTTP/1.1 200 OK", content, extra);
}

std::string hostPort(const ScriptedServer& server) {
    return "127.0.0.1:" + std::to_string(server.port());
}

// The message of the HttpError that post throws.
std::string failure(HttpClient& client, const std::string& url, int* status = nullptr) {
    // Only HttpError is caught. Any other exception leaves this helper and fails the test, so each
    // expected failure must reach the caller as that type.
    try {
        client.post(url, body);
    } catch (const HttpError& error) {
        if (status) *status = error.status();
        return error.what();
    }
    // ADD_FAILURE records the failure without leaving the function, so an empty text is returned
    // and the caller's comparison runs on it.
    ADD_FAILURE() << "no failure";
    return {};
}

// Finds the first header with exactly this spelling. The CRLF in front of the name stops
// "Authorization" from matching inside "Proxy-Authorization". The 4 added to the name's length
// skips that CRLF and the colon with its space. An absent header and an empty one both give an
// empty string.
std::string headerOf(const std::string& request, const std::string& name) {
    auto at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    at += name.size() + 4;
    return request.substr(at, request.find("\r\n", at) - at);
}

} // namespace

TEST(HttpClientPlain, SendsExactlyTheSpecifiedRequest) {
    ScriptedServer server({{ok("<data><code>1</code></data>")}});
    HttpClient client;
    EXPECT_EQ(client.post(server.url("/send.xml?x=1"), body), "<data><code>1</code></data>");
    // ASSERT rather than EXPECT, because the next line indexes the list and would read past its
    // end if no request had come.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "POST /send.xml?x=1 HTTP/1.0\r\nHost: " + hostPort(server) +
                                        "\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\n" + acceptLine + agentLine +
                                        "Connection: keep-alive\r\n\r\n" + body);
}

TEST(HttpClientPlain, PlainHttpNeverLoadsOpenSsl) {
    ScriptedServer server({{ok("x")}});
    HttpClient client;
    client.post(server.url(), body);
    // The check is not tied to this client: it asks about the library as a whole, so it holds only
    // while nothing earlier in the same process has loaded it.
    EXPECT_FALSE(ossl::Library::loaded());
}

TEST(HttpClientPlain, TakesBodiesAsTheServerFramesThem) {
    // Any of these 2xx codes counts as success. The gzip case returns "raw" unchanged: the client
    // does not decode content, it only removes the transfer framing.
    const std::pair<std::string, std::string> cases[] = {
        {ok("<a/>"), "<a/>"},
        {"HTTP/1.0 200 OK\r\n\r\n<closed/>", "<closed/>"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n<b\r\n2\r\n/>\r\n0\r\n\r\n",
         "<b/>"},
        {"HTTP/1.1 202 Accepted\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nraw", "raw"},
        {"HTTP/1.1 204 No Content\r\n\r\n", ""},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply);
        ScriptedServer server({{reply}});
        HttpClient client;
        EXPECT_EQ(client.post(server.url(), body), expected);
    }
}

TEST(HttpClientPlain, StatusFailuresGiveTheStatusLineAsReceived) {
    const std::pair<std::string, int> cases[] = {
        {"HTTP/1.1 500 Internal Server Error", 500},
        {"HTTP/1.0 404 Not Found", 404},
        {"HTTP/1.1 401 Unauthorized", 401},
        {"HTTP/1.1 304 Not Modified", 304},
        {"HTTP/1.1 100 Continue", 100},
        {"HTTP/1.1 407 Proxy Authentication Required", 407},
        {"HTTP/1.1 418 Чайник", 418},
        {"HTTP/1.1 302 Found", 302},
    };
    for (const auto& [statusLine, code] : cases) {
        // Following redirects must not change how a status fails. The whole status line becomes
        // the message, including the non-ASCII reason phrase, and the number is read separately
        // from the error.
        for (bool follow : {false, true}) {
            SCOPED_TRACE(statusLine + (follow ? ", following" : ""));
            // 302 without Location fails too.
            ScriptedServer server({{answer(statusLine, "<err/>")}});
            HttpClient client;
            client.setFollowRedirects(follow);
            int status = 0;
            EXPECT_EQ(failure(client, server.url(), &status), statusLine);
            EXPECT_EQ(status, code);
        }
    }
}

TEST(HttpClientPlain, RedirectNotFollowedCompletesWithEmptyBody) {
    for (int code : {301, 302, 303, 307, 308}) {
        ScriptedServer server({{answer("HTTP/1.1 " + std::to_string(code) + " Moved", "<moved/>",
                                       "Location: /x\r\n")}});
        HttpClient client;
        EXPECT_FALSE(client.followRedirects());
        // With a Location present the redirect is not a failure, unlike the bare 302 in the test
        // above. The body "<moved/>" is not handed on; the caller gets an empty string, and the
        // single connection shows that /x was not asked for.
        EXPECT_EQ(client.post(server.url(), body), "") << code;
        EXPECT_EQ(server.connections(), 1u);
    }
}

TEST(HttpClientPlain, FollowedRedirectsRepeatThePostOr303TurnsItIntoGet) {
    struct Case {
        int code;
        std::string method;
        bool hasBody;
    };
    for (const Case& c : {Case{301, "POST", true}, Case{302, "POST", true}, Case{307, "POST", true},
                          Case{308, "POST", true}, Case{303, "GET", false}}) {
        SCOPED_TRACE(c.code);
        // The target has to exist before the origin, since its port goes into the origin's
        // Location. Two servers on different ports also show that the Host header is built anew
        // for the redirected request.
        ScriptedServer target({{ok("<final/>")}});
        ScriptedServer origin({{answer("HTTP/1.1 " + std::to_string(c.code) + " Go", "",
                                       "Location: " + target.url("/next.xml?q=1") + "\r\n")}});
        HttpClient client;
        client.setFollowRedirects(true);
        EXPECT_EQ(client.post(origin.url("/send.xml"), body), "<final/>");
        ASSERT_EQ(target.requests().size(), 1u);
        const std::string request = target.requests()[0];
        EXPECT_EQ(request.substr(0, request.find("\r\n")), c.method + " /next.xml?q=1 HTTP/1.0");
        EXPECT_EQ(headerOf(request, "Host"), hostPort(target));
        // 303 must drop the body together with its Content-Length. A length left on the GET would
        // make a server wait for bytes that do not come.
        if (c.hasBody) {
            EXPECT_EQ(headerOf(request, "Content-Length"), std::to_string(body.size()));
            EXPECT_TRUE(request.ends_with("\r\n\r\n" + body));
        } else {
            EXPECT_EQ(headerOf(request, "Content-Length"), "");
            EXPECT_TRUE(request.ends_with("\r\n\r\n"));
        }
    }
}

TEST(HttpClientPlain, RelativeLocationsAndTheLimitOfFifteen) {
    // One scripted reply serves every request here, so the redirects never end by themselves.
    // "again" resolves against /dir/start to /dir/again, and from there to itself.
    ScriptedServer server({{answer("HTTP/1.1 302 Found", "", "Location: again\r\n")}});
    HttpClient client;
    client.setFollowRedirects(true);
    // Reaching the limit is not an error: the last 302 is treated like a redirect that is not
    // followed and gives an empty body.
    EXPECT_EQ(client.post(server.url("/dir/start"), body), "");
    auto requests = server.requests();
    EXPECT_EQ(requests.size(), 16u); // the first request and 15 redirections
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "POST /dir/again HTTP/1.0");
}

TEST(HttpClientPlain, CookiesComeBackToMatchingUrlsForTheClientsLife) {
    // The second reply also answers the later requests, so only the first answer sets cookies.
    ScriptedServer server(
        {{ok("1", "Set-Cookie: sid=42; Path=/\r\nSet-Cookie: api=7; Path=/api\r\n")}, {ok("2")}});
    HttpClient client;
    client.post(server.url("/api/send.xml"), body);
    client.post(server.url("/api/send.xml"), body);
    client.post(server.url("/other"), body);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(headerOf(requests[0], "Cookie"), "");
    // api comes first although it was set second, because its path /api is longer than /. The
    // request to /other is outside /api and carries sid alone.
    EXPECT_EQ(headerOf(requests[1], "Cookie"), "api=7; sid=42");
    EXPECT_EQ(headerOf(requests[2], "Cookie"), "sid=42");

    // A second client starts with an empty jar, so cookies belong to the client object and are not
    // shared through the process.
    HttpClient fresh;
    fresh.post(server.url("/api/send.xml"), body);
    EXPECT_EQ(headerOf(server.requests()[3], "Cookie"), "");
}

TEST(HttpClientPlain, CookieSetByARedirectionGoesToItsTarget) {
    ScriptedServer server(
        {{answer("HTTP/1.1 302 Found", "", "Location: /b\r\nSet-Cookie: r=1\r\n")}, {ok("done")}});
    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.post(server.url("/a"), body), "done");
    // The cookie names no path, so it takes the directory of /a, which is /, and matches /b. It
    // must be stored before the next request is built, or the redirected request would go without
    // it.
    EXPECT_EQ(headerOf(server.requests()[1], "Cookie"), "r=1");
}

TEST(HttpClientPlain, NoConnectionIsReusedBetweenPosts) {
    // The server keeps each connection open until the client drops it.
    ScriptedServer server({{ok("x", "Connection: keep-alive\r\n"), true}});
    HttpClient client;
    client.post(server.url(), body);
    client.post(server.url(), body);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.connections(), 2u);
}

TEST(HttpClientPlain, TransportFaultsNameWhatFailedAndWhere) {
    HttpClient client;
    client.setReadTimeout(300ms);
    // The listener lives only inside the block below. Its destructor frees the port, so the number
    // then belongs to a port where nobody listens and connecting fails.
    int closedPort;
    {
        auto probe = TestSocket::listenLoopback();
        closedPort = probe->port();
    }
    const std::string closedPeer = "127.0.0.1:" + std::to_string(closedPort);
    // Only the start is compared, because the text after the colon is the system's own
    // description.
    EXPECT_EQ(failure(client, "http://" + closedPeer + "/")
                  .find("Не удалось подключиться к " + closedPeer + ": "),
              0u);

    struct Case {
        Reply reply;
        std::string start;
        std::string contains;
    };
    // The flag after the bytes keeps the connection open. With no bytes, a closed connection means
    // there was no answer, while an open one runs into the 300 ms wait. The last case shows that
    // the wait also applies in the middle of a body.
    const Case cases[] = {
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<data>"},
         "Неверный ответ от ",
         "соединение закрыто до конца ответа"},
        {{"HTTP/1.1 200 OK\r\nContent-"},
         "Неверный ответ от ",
         "соединение закрыто до конца ответа"},
        {{""}, "Неверный ответ от ", "соединение закрыто без ответа"},
        {{"SMTP ready\r\n\r\n"}, "Неверный ответ от ", "строка статуса не распознана"},
        {{"", true}, "Истекло время ожидания ответа от ", "(300 мс)"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", true},
         "Истекло время ожидания ответа от ",
         "(300 мс)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.bytes);
        ScriptedServer server({c.reply});
        std::string message = failure(client, server.url());
        EXPECT_EQ(message.find(c.start + hostPort(server)), 0u) << message;
        EXPECT_NE(message.find(c.contains), std::string::npos) << message;
    }
}

TEST(HttpClientPlain, AnAnswerOverTheBodyLimitIsRefusedNamingThePeer) {
    ScriptedServer server({{answer("HTTP/1.1 200 OK", std::string(2000, 'x'))}});
    HttpClient client;
    // The limit can be changed between posts. 1000 refuses the 2000-byte body, and 2000 accepts
    // it, since a body of exactly the limit is allowed.
    client.setMaxAnswerBytes(1000);
    EXPECT_EQ(failure(client, server.url("/send.xml")),
              "Неверный ответ от 127.0.0.1:" + std::to_string(server.port()) +
                  ": тело ответа больше 1000 байт");
    client.setMaxAnswerBytes(2000);
    EXPECT_EQ(client.post(server.url("/send.xml"), body), std::string(2000, 'x'));
}

namespace {

// Works like failure but takes the content, for the tests below that need a body too large for the
// socket buffers.
std::string failureOf(HttpClient& client, const std::string& url, const std::string& content) {
    try {
        client.post(url, content);
    } catch (const HttpError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

} // namespace

TEST(HttpClientPlain, ConnectingSendingAndTheWholeExchangeAreBounded) {
    HttpClient client;
    client.setReadTimeout(300ms);

    // Connecting: a listener whose queue of connections to accept is full.
    // Earlier tries fill it (they connect, then wait for an answer in vain).
    auto full = TestSocket::listenLoopback(0, 1);
    const std::string fullPeer = "127.0.0.1:" + std::to_string(full->port());
    std::string message;
    // How many connections the system queues is not fixed, so the test tries up to eight times and
    // stops at the first timeout in connecting. Tries that still get into the queue end with a
    // different message, the timeout waiting for an answer.
    for (int tries = 0; tries < 8 && !message.starts_with("Истекло время подключения"); ++tries)
        message = failure(client, "http://" + fullPeer + "/");
    EXPECT_EQ(message, "Истекло время подключения к " + fullPeer + " (300 мс)");

    // Sending: a server that takes the connection and never reads.
    auto deaf = TestSocket::listenLoopback();
    const std::string deafPeer = "127.0.0.1:" + std::to_string(deaf->port());
    // Declared outside the thread so that the accepted connection stays open after the thread
    // ends. Closed early, it would turn the expected timeout into a connection error.
    std::unique_ptr<TestSocket> taken;
    std::thread taker([&] { taken = deaf->accept(5s); });
    // 64 << 20 is 67108864 bytes, far more than the socket buffers take while nobody reads, so the
    // sending has to stall.
    EXPECT_EQ(failureOf(client, "http://" + deafPeer + "/", std::string(64 << 20, 'x')),
              "Истекло время отправки запроса на " + deafPeer + " (300 мс)");
    taker.join();

    // The whole exchange: a server that sends a byte of its answer every
    // 50 ms never lets a single wait run out.
    auto dripping = TestSocket::listenLoopback();
    const std::string drippingPeer = "127.0.0.1:" + std::to_string(dripping->port());
    std::thread dripper([&] {
        auto peer = dripping->accept(5s);
        if (!peer) return;
        char request[4096];
        peer->receive(request, sizeof request, 1s);
        const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
        peer->sendAll(answer);
        // A hundred bytes at 50 ms each last about 5 seconds at most, and the announced 100000 are
        // never reached. Once the client has gone, sendAll fails and the loop ends early.
        for (int i = 0; i < 100 && peer->sendAll("x"); ++i)
            std::this_thread::sleep_for(50ms);
    });
    // Set only now, so that the two checks above ran without it. A byte every 50 ms keeps each
    // wait well under the 300 ms read limit, so the 400 ms for the whole exchange is the only
    // bound that can end this one.
    client.setExchangeTimeout(400ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(client, "http://" + drippingPeer + "/"),
              "Обмен с " + drippingPeer + " не завершился за 400 мс");
    // Well below the 5 seconds of dripping, so the client must have stopped by itself and not
    // because the server did.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    dripper.join();
}

TEST(HttpClientPlain, AServerThatRefusesTheRequestEarlyIsHeard) {
    // It reads the first kilobytes of a large body, answers 413 and closes
    // with the rest unread: the client's sending fails, its answer counts.
    auto listener = TestSocket::listenLoopback();
    std::thread server([&] {
        auto peer = listener->accept(5s);
        if (!peer) return;
        char buffer[1024];
        // The thread stops reading once it has at least 4096 of the 16777216 bytes. If the client
        // closes or nothing arrives within 2 seconds, it leaves without an answer.
        for (size_t got = 0; got < 4096;) {
            long n = peer->receive(buffer, sizeof buffer, 2s);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
        peer->sendAll("HTTP/1.1 413 Request Entity Too Large\r\nContent-Length: 9\r\n"
                      "Connection: close\r\n\r\nToo large");
    });
    HttpClient client;
    EXPECT_EQ(failureOf(client, "http://127.0.0.1:" + std::to_string(listener->port()) + "/",
                        std::string(16 << 20, 'x')),
              "HTTP/1.1 413 Request Entity Too Large");
    server.join();
}

TEST(HttpClientPlain, UnresolvableHostAndBadUrl) {
    HttpClient client;
    // The top-level name invalid is reserved and does not resolve. The message carries host and
    // port, and only its start is checked, as the reason after it comes from the system.
    std::string message = failure(client, "http://no-such-host.invalid:8080/send.xml");
    EXPECT_EQ(message.find("Не удалось найти узел no-such-host.invalid:8080: "), 0u) << message;
    EXPECT_EQ(failure(client, "htp://x/").find("Неверный URL \"htp://x/\""), 0u);
}

TEST(HttpClientPlain, ThroughAProxyThePlainUrlGoesWhole) {
    ScriptedServer proxy({{ok("<via-proxy/>")}});
    HttpClient client;
    // No credentials before the proxy asks for them, Basic allowed or not.
    for (bool basicAllowed : {true, false}) {
        client.setProxy({"127.0.0.1", proxy.port(), "user", "secret", basicAllowed});
        EXPECT_EQ(client.post("http://gate.example:8080/send.xml", body), "<via-proxy/>");
    }
    for (const auto& request : proxy.requests())
        EXPECT_EQ(request, "POST http://gate.example:8080/send.xml HTTP/1.0\r\nHost: "
                           "gate.example:8080\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n" + acceptLine + agentLine +
                               "Proxy-Connection: keep-alive\r\n\r\n" + body);

    // Empty settings switch the proxy off for the same client. The proxy's count stays at 2, which
    // proves that the third post went directly.
    client.setProxy({});
    ScriptedServer direct({{ok("<direct/>")}});
    EXPECT_EQ(client.post(direct.url(), body), "<direct/>");
    EXPECT_EQ(proxy.requests().size(), 2u);
}

TEST(HttpClientPlain, ControlCharactersInProxySettingsAreRefusedWithNothingSent) {
    ScriptedServer proxy({{answer("HTTP/1.1 407 Proxy Authentication Required", "",
                                  "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n")},
                          {ok("<ok/>")}});
    // Each case spoils one setting with a carriage return or line feed. Inside a header line these
    // would end it and start another, so the settings are refused, and the message says which of
    // them is at fault.
    const struct {
        ProxySettings settings;
        const char* where;
    } cases[] = {
        {{"127.0.0.1", proxy.port(), "user\r\nX-Injected: 1", "pw", true},
         "в имени пользователя прокси"},
        {{"127.0.0.1", proxy.port(), "user", "pw\n", true}, "в пароле прокси"},
        {{"127.0.0.1\r", proxy.port(), "user", "pw", true}, "в адресе прокси"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        HttpClient client;
        client.setProxy(c.settings);
        EXPECT_EQ(failure(client, "http://gate/send.xml"),
                  std::string("Неверные параметры прокси: управляющий символ ") + c.where);
    }
    // Zero connections shows that the check comes before connecting, not when the credentials are
    // first needed after the 407.
    EXPECT_EQ(proxy.connections(), 0u);
}

TEST(HttpClientPlain, ProxyChallengesAreAnsweredWithBasicOrDigest) {
    const std::string required = "HTTP/1.1 407 Proxy Authentication Required";
    {
        ScriptedServer proxy({{answer(required, "", "Proxy-Authenticate: Basic realm=\"p\"\r\n")},
                              {ok("<basic/>")}});
        HttpClient client;
        // The last setting allows Basic, the only scheme this proxy offers. The first request goes
        // without credentials, and only the one after the 407 carries them.
        client.setProxy({"127.0.0.1", proxy.port(), "user", "secret", true});
        EXPECT_EQ(client.post("http://gate/", body), "<basic/>");
        EXPECT_EQ(headerOf(proxy.requests()[0], "Proxy-Authorization"), "");
        EXPECT_EQ(headerOf(proxy.requests()[1], "Proxy-Authorization"),
                  "Basic " + base64("user:secret"));
    }
    {
        ScriptedServer proxy(
            {{answer(required, "",
                     "Proxy-Authenticate: Basic realm=\"squid\"\r\nProxy-Authenticate: Digest "
                     "realm=\"squid\", nonce=\"n0nce\", qop=\"auth\", algorithm=MD5, "
                     "opaque=\"op\"\r\n")},
             {ok("<digest/>")}});
        HttpClient client;
        // Basic is not allowed here, so the client must pass over the Basic offer, although it
        // comes first, and answer the Digest one.
        client.setProxy({"127.0.0.1", proxy.port(), "user", "secret", false});
        EXPECT_EQ(client.post("http://gate/send.xml", body), "<digest/>");
        // The client's own header has the same form as a challenge, a scheme with named
        // parameters, so the same parser reads it back.
        auto fields = parseChallenges({headerOf(proxy.requests()[1], "Proxy-Authorization")});
        ASSERT_EQ(fields.size(), 1u);
        auto& p = fields[0].params;
        EXPECT_EQ(fields[0].scheme, "digest");
        EXPECT_EQ(p["uri"], "http://gate/send.xml");
        // The expected value is computed independently: the hash of user, realm and password, then
        // nonce, count, client nonce and qop, then the hash of method and URI. nc and cnonce are
        // taken from the request itself, since the client chooses them. The URI is the whole URL,
        // as in the request line.
        EXPECT_EQ(p["response"],
                  md5Hex(md5Hex("user:squid:secret") + ":n0nce:" + p["nc"] + ":" + p["cnonce"] +
                         ":auth:" + md5Hex("POST:http://gate/send.xml")));

        // The next post answers the known challenge at once; another proxy forgets it.
        client.post("http://gate/send.xml", body);
        // nc counts the uses of one nonce in eight hex digits. 2 on the third request means that
        // the challenge was remembered and no new 407 was needed.
        EXPECT_EQ(
            parseChallenges({headerOf(proxy.requests()[2], "Proxy-Authorization")})[0].params["nc"],
            "00000002");
        ScriptedServer other({{ok("<other/>")}});
        client.setProxy({"127.0.0.1", other.port(), "user", "secret", false});
        client.post("http://gate/send.xml", body);
        // Setting another proxy must clear the stored challenge; an answer made for the first
        // proxy's nonce would be meaningless to the second.
        EXPECT_EQ(headerOf(other.requests()[0], "Proxy-Authorization"), "");
    }
}

TEST(HttpClientPlain, ProxyChallengeIsAnsweredThreeTimesAtMost) {
    const std::string required = "HTTP/1.1 407 Proxy Authentication Required";
    ScriptedServer proxy({{answer(required, "", "Proxy-Authenticate: Basic realm=\"p\"\r\n")}});
    HttpClient client;
    client.setProxy({"127.0.0.1", proxy.port(), "user", "wrong", true});
    int status = 0;
    EXPECT_EQ(failure(client, "http://gate/", &status), required);
    EXPECT_EQ(status, 407);
    // One request without credentials and three with them make four connections. After that the
    // 407 is reported like any other failing status.
    EXPECT_EQ(proxy.connections(), 4u);

    // A proxy that keeps asking for NTLM: with a security package the client
    // starts a handshake on each try, then gives up; without one it says why.
    ScriptedServer ntlm({{answer(required, "", "Proxy-Authenticate: NTLM\r\n")}});
    client.setProxy({"127.0.0.1", ntlm.port(), "user", "pw", false});
    // Which branch runs depends on the machine, so both outcomes are spelled out. Without a
    // security package the client cannot answer at all and names the scheme it was offered instead
    // of returning the bare 407.
    if (connectionBoundSchemesAvailable()) {
        EXPECT_EQ(failure(client, "http://gate/"), required);
        EXPECT_EQ(ntlm.connections(), 4u);
        // "TlRMTVNTUAAB" is the base64 of an NTLM negotiate message's start.
        EXPECT_EQ(headerOf(ntlm.requests()[1], "Proxy-Authorization").rfind("NTLM TlRMTVNTUAAB", 0),
                  0u);
    } else {
        EXPECT_EQ(failure(client, "http://gate/"),
                  "Прокси 127.0.0.1:" + std::to_string(ntlm.port()) +
                      " требует проверку подлинности способом, который не поддерживается: ntlm");
    }
}

TEST(HttpClientPlain, HttpsThroughAProxyOpensATunnelFirst) {
    ScriptedServer proxy({{answer("HTTP/1.1 403 Forbidden", "")}});
    HttpClient client;
    client.setProxy({"127.0.0.1", proxy.port(), "user", "secret", true});
    int status = 0;
    EXPECT_EQ(failure(client, "https://gate.example:7214/send.xml", &status),
              "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(status, 403);
    // The tunnel request names only host and port; the path /send.xml does not reach the proxy. No
    // credentials are in it, although they are set, because the proxy has not asked.
    EXPECT_EQ(proxy.requests()[0],
              "CONNECT gate.example:7214 HTTP/1.0\r\nHost: gate.example:7214\r\n" + agentLine +
                  "Pragma: no-cache\r\nProxy-Connection: keep-alive\r\n\r\n");
    // Nothing of the refused tunnel needed TLS.
    EXPECT_FALSE(ossl::Library::loaded());
}

TEST(HttpClientPlain, TunnelChallengesAreAnsweredToo) {
    // The second reply refuses the tunnel, so the test can look at the answered challenge without
    // a TLS handshake.
    ScriptedServer proxy({{answer("HTTP/1.1 407 Proxy Authentication Required", "",
                                  "Proxy-Authenticate: Digest realm=\"t\", nonce=\"abc\"\r\n")},
                          {answer("HTTP/1.1 403 Forbidden", "")}});
    HttpClient client;
    client.setProxy({"127.0.0.1", proxy.port(), "user", "secret", false});
    EXPECT_EQ(failure(client, "https://gate.example/send.xml"), "HTTP/1.1 403 Forbidden");
    auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(headerOf(requests[0], "Proxy-Authorization"), "");
    auto challenge = parseChallenges({headerOf(requests[1], "Proxy-Authorization")});
    ASSERT_EQ(challenge.size(), 1u);
    auto& p = challenge[0].params;
    // For a tunnel the digest covers host and port instead of a URL, and the default 443 is
    // written out although the URL leaves it off. The method hashed with it is CONNECT, not the
    // POST that would follow inside the tunnel.
    EXPECT_EQ(p["uri"], "gate.example:443");
    // No qop offered: the RFC 2069 form.
    EXPECT_EQ(p["response"],
              md5Hex(md5Hex("user:t:secret") + ":abc:" + md5Hex("CONNECT:gate.example:443")));
}
