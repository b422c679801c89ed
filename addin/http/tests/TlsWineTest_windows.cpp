// The Windows build over TLS under wine64: OpenSSL from a libeay32.dll and
// ssleay32.dll pair in the configured folder, the chain checked against the
// ROOT system store, the host name checked, TLS 1.2 only. The servers are
// native helpers started around this test (wine/tls_servers.py).
#include "nomvex/http/HttpClient.h"

#include "support/WineFixture_windows.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

using namespace nomvex::http;
using namespace nomvex::http::test;

namespace {

class WineTls : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = environment("NOMVEX_HTTP_TLS_FIXTURE");
        pair_ = environment("NOMVEX_HTTP_OPENSSL_PAIR");
        if (fixture_.empty() || pair_.empty()) GTEST_SKIP() << "no TLS servers or OpenSSL pair";
        ports_ = readPorts(fixture_);
        ASSERT_EQ(ports_.size(), 4u);
        // The test CA goes into the user's ROOT store for this test only.
        ca_ = std::make_unique<TrustedTestCa>(fixture_ + "/ca.der");
    }
    std::string url(const std::string& server, const std::string& host = "localhost") {
        return "https://" + host + ":" + ports_.at(server) + "/send.xml";
    }
    std::string failure(HttpClient& client, const std::string& target) {
        try {
            client.post(target, "<x/>");
        } catch (const HttpError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }
    std::string fixture_, pair_;
    std::map<std::string, std::string> ports_;
    std::unique_ptr<TrustedTestCa> ca_;
};

} // namespace

TEST_F(WineTls, PostsOverTls12WithTheWindowsRootsAndTheOpenSslPair) {
    HttpClient client;
    client.setOpenSslFolder(windowsPath(pair_));
    EXPECT_EQ(client.post(url("good"), "<x/>"),
              "<data><code>1</code><sni>localhost</sni><version>HTTP/1.0</version></data>");
    EXPECT_EQ(client.post(url("good", "127.0.0.1"), "<x/>"),
              "<data><code>1</code><sni></sni><version>HTTP/1.0</version></data>");
}

TEST_F(WineTls, RefusesUntrustedWrongNameAndOldProtocols) {
    HttpClient client;
    client.setOpenSslFolder(windowsPath(pair_));
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"untrusted", "Сертификат сервера localhost:", "unable to get local issuer"},
        {"wrongname", "Сертификат сервера localhost:", "hostname mismatch"},
        {"tls11", "Не удалось установить соединение TLS с localhost:", "protocol"},
    };
    for (const auto& [server, start, contains] : cases) {
        SCOPED_TRACE(server);
        std::string message = failure(client, url(server));
        EXPECT_EQ(message.find(start + ports_.at(server)), 0u) << message;
        EXPECT_NE(message.find(contains), std::string::npos) << message;
    }
}
