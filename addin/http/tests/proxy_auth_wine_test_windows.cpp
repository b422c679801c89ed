// NTLM and Negotiate towards a proxy in the Windows build under wine64: the
// system's security packages make the tokens, loopback proxies check them
// against the password (wine/ntlm_proxy.py), and the https case goes
// through a CONNECT tunnel to the TLS servers of wine/tls_servers.py.
#include "nomvex/http/http_client.h"

#include "support/wine_fixture_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace nomvex::http;
using namespace nomvex::http::test;

namespace {

// The proxies write this name into their journals and answers, so the expected texts below are
// built from it.
const std::string user = "NOMVEX\\tester";
const std::string password = "Пароль-1";
const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><login>l</login></data>";

// Gives the tests their proxies, looked up by name, and the journals those proxies write. Expected
// counts are taken as a difference around the posts, because several tests share the "ntlm" proxy
// and its journal.
class WineProxyAuth : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the bodies can rely on ports_ being
    // filled with its four entries.
    void SetUp() override {
        fixture_ = environment("NOMVEX_HTTP_PROXY_AUTH_FIXTURE");
        if (fixture_.empty()) GTEST_SKIP() << "no authenticating proxies";
        if (environment("NOMVEX_HTTP_NTLM_AUTH").empty())
            GTEST_SKIP() << "wine's NTLM needs winbind's ntlm_auth";
        ports_ = readPorts(fixture_);
        ASSERT_EQ(ports_.size(), 4u);
    }

    ProxySettings proxy(const std::string& name, const std::string& secret = password,
                        bool basicAllowed = true) {
        // An unknown proxy name makes at() throw, which fails the test instead of posting to a
        // wrong port.
        return {"127.0.0.1", std::stoi(ports_.at(name)), user, secret, basicAllowed};
    }
    std::string peer(const std::string& name) { return "127.0.0.1:" + ports_.at(name); }
    // How many lines of one proxy's journal are exactly this.
    long journalCount(const std::string& name, const std::string& line) {
        // Opened anew on each call, so lines added since the last count are seen. A journal that
        // cannot be opened counts as 0.
        std::ifstream journal(windowsPath(fixture_ + "/journal-" + name + ".txt"));
        long count = 0;
        for (std::string read; std::getline(journal, read);)
            count += read == line;
        return count;
    }
    // The answer expected after a verified handshake. It holds the length of the body, so a match
    // also shows that the post arrived whole once the handshake was over.
    static std::string answerOf(const std::string& scheme) {
        return "<data><code>1</code><user>" + user + "</user><scheme>" + scheme +
               "</scheme><length>" + std::to_string(body.size()) + "</length></data>";
    }
    // Returns the text of the HttpError that the post must end with. If the post succeeds, the
    // test is marked failed and the empty string makes the caller's comparison fail too.
    static std::string failure(HttpClient& client, const std::string& url) {
        try {
            client.post(url, body);
        } catch (const HttpError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    std::string fixture_;
    std::map<std::string, std::string> ports_;
};

} // namespace

TEST_F(WineProxyAuth, PostsThroughNtlmAndNegotiateProxies) {
    for (const std::string scheme : {"ntlm", "negotiate"}) {
        SCOPED_TRACE(scheme);
        HttpClient client;
        // As the add-in sets it for a user name: Basic allowed.
        client.setProxy(proxy(scheme));
        const std::string verified = scheme + " type3 ok " + user;
        const long before = journalCount(scheme, verified);
        EXPECT_EQ(client.post("http://127.0.0.1:9/send.xml", body), answerOf(scheme));
        // The next post opens a new connection, where the handshake starts again.
        EXPECT_EQ(client.post("http://127.0.0.1:9/send.xml", body), answerOf(scheme));
        // One verified handshake for each of the two posts; a connection kept and reused would add
        // only one.
        EXPECT_EQ(journalCount(scheme, verified), before + 2);
    }
}

TEST_F(WineProxyAuth, AWrongPasswordEndsWithTheStatusLineAfterThreeTries) {
    const std::string refused = "ntlm type3 bad wrong password";
    const long before = journalCount("ntlm", refused);
    HttpClient client;
    client.setProxy(proxy("ntlm", "Пароль-2"));
    EXPECT_EQ(failure(client, "http://127.0.0.1:9/send.xml"),
              "HTTP/1.1 407 Proxy Authentication Required");
    // Just one more refusal in the journal: the client does not start the handshake again with a
    // password already turned down.
    EXPECT_EQ(journalCount("ntlm", refused), before + 1);
}

TEST_F(WineProxyAuth, AProxyThatClosesMidHandshakeIsNamed) {
    HttpClient client;
    client.setProxy(proxy("dropper"));
    // The message must carry the address and port of the proxy, so that a broken exchange is not
    // mistaken for a wrong password.
    EXPECT_EQ(failure(client, "http://127.0.0.1:9/send.xml"),
              "Проверка подлинности NTLM на прокси " + peer("dropper") +
                  " не удалась: прокси закрыл соединение посреди обмена");
}

TEST_F(WineProxyAuth, NtlmIsChosenOverBasicEvenWhereBasicIsAllowed) {
    HttpClient client;
    client.setProxy(proxy("offers"));
    // proxy() allows Basic by default, so the scheme named in the answer shows the choice was made
    // by strength and not for want of Basic.
    EXPECT_EQ(client.post("http://127.0.0.1:9/send.xml", body), answerOf("ntlm"));
}

TEST_F(WineProxyAuth, HttpsGoesThroughATunnelOpenedWithNtlm) {
    const std::string tls = environment("NOMVEX_HTTP_TLS_FIXTURE");
    const std::string pair = environment("NOMVEX_HTTP_OPENSSL_PAIR");
    // These come on top of the checks in SetUp(), as only this test needs TLS servers and the
    // OpenSSL files.
    if (tls.empty() || pair.empty()) GTEST_SKIP() << "no TLS servers or OpenSSL pair";
    TrustedTestCa ca(tls + "/ca.der");
    HttpClient client;
    client.setOpenSslFolder(windowsPath(pair));
    client.setProxy(proxy("ntlm"));
    const std::string verified = "ntlm type3 ok " + user;
    const long before = journalCount("ntlm", verified);
    // The host is given as a name because the server echoes the SNI it received, and SNI carries
    // host names, not IP addresses.
    EXPECT_EQ(client.post("https://localhost:" + readPorts(tls).at("good") + "/send.xml", body),
              "<data><code>1</code><sni>localhost</sni><version>HTTP/1.0</version></data>");
    // One handshake opens the tunnel, and the post inside it needs no second one.
    EXPECT_EQ(journalCount("ntlm", verified), before + 1);
}
