// The client through a real proxy (tinyproxy, started here with a generated
// configuration on a loopback port): plain forwarding, CONNECT tunnels and
// Basic authentication.
#include "support/child_process.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"
#include "support/tls_server.h"
#include "nomvex/http/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace nomvex::http;
using namespace nomvex::http::test;

namespace {

const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><x>1</x></data>";

class Tinyproxy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = std::make_unique<TestCertificates>();
        setenv("SSL_CERT_FILE", certificates->caFile().c_str(), 1);
        port = freePort();
        config = certificates->file("tinyproxy.conf");
        std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\n"
                              << "MaxClients 20\nAllow 127.0.0.1\nLogLevel Critical\n"
                              << "BasicAuth user s3cret\nDisableViaHeader Yes\n";
        proxy = std::make_unique<ChildProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c", config});
        ASSERT_TRUE(waitForPort(port, 10000)) << "tinyproxy did not start";
    }
    static void TearDownTestSuite() {
        proxy.reset();
        certificates.reset();
    }
    static ProxySettings settings(const std::string& user, const std::string& password,
                                  bool basicAllowed) {
        return {"127.0.0.1", port, user, password, basicAllowed};
    }

    static std::unique_ptr<TestCertificates> certificates;
    static std::unique_ptr<ChildProcess> proxy;
    static std::string config;
    static int port;
};
std::unique_ptr<TestCertificates> Tinyproxy::certificates;
std::unique_ptr<ChildProcess> Tinyproxy::proxy;
std::string Tinyproxy::config;
int Tinyproxy::port = 0;

std::string failure(HttpClient& client, const std::string& url) {
    try {
        client.post(url, body);
    } catch (const HttpError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

} // namespace

TEST_F(Tinyproxy, ForwardsPlainHttpWithBasicCredentials) {
    ScriptedServer origin({{answer("HTTP/1.1 200 OK", "<data><code>1</code></data>")}});
    HttpClient client;
    client.setProxy(settings("user", "s3cret", true));
    EXPECT_EQ(client.post(origin.url("/send.xml"), body), "<data><code>1</code></data>");
    auto requests = origin.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find(' ', 5)), "POST /send.xml");
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\n" + body));
    EXPECT_EQ(requests[0].find("Proxy-Authorization"), std::string::npos);
}

TEST_F(Tinyproxy, BasicOnlyWhereAllowed) {
    // tinyproxy offers nothing but Basic: without it the proxy is named with
    // what it asked for, and nothing reaches the origin.
    ScriptedServer origin({{answer("HTTP/1.1 200 OK", "<ok/>")}});
    HttpClient client;
    client.setProxy(settings("user", "s3cret", false));
    EXPECT_EQ(failure(client, origin.url("/send.xml")),
              "Прокси 127.0.0.1:" + std::to_string(port) +
                  " требует проверку подлинности способом, который не поддерживается: basic");
    EXPECT_TRUE(origin.requests().empty());
}

TEST_F(Tinyproxy, RefusalsGiveTheProxysStatusLine) {
    ScriptedServer origin({{answer("HTTP/1.1 200 OK", "<ok/>")}});
    for (const auto& proxySettings : {settings("user", "wrong", true), settings("", "", false)}) {
        HttpClient client;
        client.setProxy(proxySettings);
        std::string message = failure(client, origin.url("/send.xml"));
        EXPECT_TRUE(message.starts_with("HTTP/1.")) << message;
        EXPECT_TRUE(message.find(" 401 ") != std::string::npos ||
                    message.find(" 407 ") != std::string::npos)
            << message;
    }
    EXPECT_TRUE(origin.requests().empty());
}

TEST_F(Tinyproxy, TunnelsHttpsWithConnect) {
    TlsServer server(certificates->file("good.pem"), certificates->file("good.key"));
    for (int post = 0; post < 2; ++post) {
        HttpClient client;
        client.setProxy(settings("user", "s3cret", true));
        EXPECT_EQ(
            client.post("https://localhost:" + std::to_string(server.port()) + "/send.xml", body),
            "<data><code>1</code></data>");
    }
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    EXPECT_EQ(seen[0].sni, "localhost");
    EXPECT_EQ(seen[0].body, body);
}

TEST_F(Tinyproxy, RedirectsAreFollowedThroughTheProxy) {
    ScriptedServer target({{answer("HTTP/1.1 200 OK", "<moved-here/>")}});
    ScriptedServer origin(
        {{answer("HTTP/1.1 302 Found", "", "Location: " + target.url("/next.xml") + "\r\n")}});
    HttpClient client;
    client.setProxy(settings("user", "s3cret", true));
    client.setFollowRedirects(true);
    EXPECT_EQ(client.post(origin.url("/send.xml"), body), "<moved-here/>");
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_TRUE(target.requests()[0].starts_with("POST /next.xml HTTP/1."));
    EXPECT_TRUE(target.requests()[0].ends_with(body));
}
