// TLS against local cpp-httplib servers with certificates of a test CA made
// by the openssl command: the happy path, SNI, and the refusals.
#include "support/scripted_server.h"
#include "support/test_certificates.h"
#include "support/tls_server.h"
#include "tls/host_name_check.h"
#include "tls/openssl_api.h"
#include "tls/tls_stream.h"
#include "nomvex/http/http_client.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace nomvex::http;
using namespace nomvex::http::test;
using namespace std::chrono_literals;

namespace {

const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data/>";

std::string failure(HttpClient& client, const std::string& url) {
    try {
        client.post(url, body);
    } catch (const HttpError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = std::make_unique<TestCertificates>();
        // OpenSSL's default verify paths honour SSL_CERT_FILE: the test CA
        // stands in for the system's roots.
        setenv("SSL_CERT_FILE", certificates->caFile().c_str(), 1);
    }
    static void TearDownTestSuite() { certificates.reset(); }
    void TearDown() override { TlsStream::forceOwnHostCheck(false); }
    static std::unique_ptr<TestCertificates> certificates;
};
std::unique_ptr<TestCertificates> Tls::certificates;

std::string localUrl(int port) {
    return "https://localhost:" + std::to_string(port) + "/send.xml";
}

} // namespace

TEST_F(Tls, PostsOverTls12WithSniAndTheHttp10Request) {
    TlsServer server(certificates->file("good.pem"), certificates->file("good.key"));
    HttpClient client;
    EXPECT_EQ(client.post(localUrl(server.port()), body), "<data><code>1</code></data>");
    EXPECT_TRUE(ossl::Library::loaded());
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    EXPECT_EQ(seen[0].host, "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(seen[0].connection, "");
    EXPECT_EQ(seen[0].contentType, "");
    EXPECT_EQ(seen[0].sni, "localhost");
    EXPECT_EQ(seen[0].body, body);

    // An address is checked against the certificate's IP entries and sends no SNI.
    EXPECT_EQ(client.post("https://127.0.0.1:" + std::to_string(server.port()) + "/send.xml", body),
              "<data><code>1</code></data>");
    EXPECT_EQ(server.seen().at(1).sni, "");
}

TEST_F(Tls, RefusesWhatTheCheckDoesNotAllow) {
    struct Case {
        const char* name;
        std::string certificate;
        long maxVersion;
        std::string start;
        std::string contains;
    };
    const Case cases[] = {
        {"untrusted CA", "untrusted", 0,
         "Сертификат сервера localhost:", "unable to get local issuer"},
        {"wrong host name", "wrongname", 0, "Сертификат сервера localhost:", "hostname mismatch"},
        {"TLS 1.1 only", "good", TLS1_1_VERSION,
         "Не удалось установить соединение TLS с localhost:", "protocol"},
        {"TLS 1.0 only", "good", TLS1_VERSION,
         "Не удалось установить соединение TLS с localhost:", "protocol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(certificates->file(c.certificate + ".pem"),
                         certificates->file(c.certificate + ".key"), c.maxVersion);
        HttpClient client;
        std::string message = failure(client, localUrl(server.port()));
        EXPECT_EQ(message.find(c.start + std::to_string(server.port())), 0u) << message;
        EXPECT_NE(message.find(c.contains), std::string::npos) << message;
        EXPECT_TRUE(server.seen().empty());
    }
}

TEST_F(Tls, OwnHostCheckOfOldLibrariesAgreesWithOpenSsl) {
    TlsStream::forceOwnHostCheck(true);
    TlsServer good(certificates->file("good.pem"), certificates->file("good.key"));
    TlsServer wrong(certificates->file("wrongname.pem"), certificates->file("wrongname.key"));
    HttpClient client;
    EXPECT_EQ(client.post(localUrl(good.port()), body), "<data><code>1</code></data>");
    std::string message = failure(client, localUrl(wrong.port()));
    EXPECT_EQ(message, "Сертификат сервера localhost:" + std::to_string(wrong.port()) +
                           " не прошёл проверку: он выдан не для узла localhost");
}

// An address matches only an address entry of the certificate, by the
// library's check and by the check by hand for 1.0.0 and 1.0.1 alike.
TEST_F(Tls, AnAddressMatchesOnlyAnAddressEntry) {
    for (bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "by hand" : "by OpenSSL");
        TlsStream::forceOwnHostCheck(byHand);
        TlsServer good(certificates->file("good.pem"), certificates->file("good.key"));
        HttpClient client;
        EXPECT_EQ(
            client.post("https://127.0.0.1:" + std::to_string(good.port()) + "/send.xml", body),
            "<data><code>1</code></data>");
        for (const char* name : {"ipasdns", "ipascn"}) {
            SCOPED_TRACE(name);
            TlsServer server(certificates->file(std::string(name) + ".pem"),
                             certificates->file(std::string(name) + ".key"));
            const std::string peer = "127.0.0.1:" + std::to_string(server.port());
            std::string message = failure(client, "https://" + peer + "/send.xml");
            EXPECT_EQ(message.find("Сертификат сервера " + peer + " не прошёл проверку: "), 0u)
                << message;
            EXPECT_TRUE(server.seen().empty());
        }
    }
}

TEST(CertificateNames, AddressLiteralsAsBytes) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"127.0.0.1", std::string("\x7F\0\0\x01", 4)},
        {"255.255.255.255", std::string(4, '\xFF')},
        {"::1", std::string(15, '\0') + "\x01"},
        {"2001:db8::ff00:42:8329",
         std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\xff\0\0\x42\x83\x29", 16)},
        {"::ffff:192.0.2.1", std::string(10, '\0') + std::string("\xff\xff\xc0\x00\x02\x01", 6)},
        {"1:2:3:4:5:6:7:8", std::string("\0\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08", 16)},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1:2:3:4:5:6:7", std::nullopt},
        {"1::2::3", std::nullopt},
        {"12345::", std::nullopt},
        {"localhost", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(addressBytes(text), bytes) << text;
}

TEST_F(Tls, PlainHttpAndTlsShareNothingButTheClient) {
    TlsServer server(certificates->file("good.pem"), certificates->file("good.key"));
    HttpClient client;
    // A server that speaks plain http on a TLS port and vice versa.
    std::string message =
        failure(client, "http://localhost:" + std::to_string(server.port()) + "/send.xml");
    EXPECT_EQ(message.find("Неверный ответ от localhost:" + std::to_string(server.port())), 0u)
        << message;
}

TEST(CertificateNames, MatchLikeRfc6125) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"gate.example.com", "gate.example.com", true},
        {"GATE.example.com", "gate.EXAMPLE.com", true},
        {"gate.example.com.", "gate.example.com", true},
        {"*.example.com", "gate.example.com", true},
        {"*.example.com", "a.gate.example.com", false},
        {"*.example.com", "example.com", false},
        {"*.com", "example.com", false},
        {"g*.example.com", "gate.example.com", false},
        {"*.0.0.1", "127.0.0.1", false},
        {"other.example.com", "gate.example.com", false},
        {"", "gate", false},
    };
    for (const auto& [pattern, host, expected] : cases)
        EXPECT_EQ(certificateNameMatches(pattern, host), expected) << pattern << " vs " << host;
}

TEST(OpenSslLoading, AMissingLibraryNamesFileAndFolder) {
    try {
        ossl::Library::load(
            {{"/nonexistent/nomvex/libeay32.so"}, {"libssl.so.3"}, "/nonexistent/nomvex"});
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what())
                      .find("Не удалось загрузить библиотеку OpenSSL libeay32.so из папки "
                            "/nonexistent/nomvex: "),
                  0u)
            << error.what();
    }
    try {
        ossl::Library::load({{"libcrypto.so.3"},
                             {"/nonexistent/nomvex/ssleay32.so", "/nonexistent/nomvex/libssl32.so"},
                             "/nonexistent/nomvex"});
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what())
                      .find("Не удалось загрузить библиотеку OpenSSL ssleay32.so из папки "
                            "/nonexistent/nomvex: "),
                  0u)
            << error.what();
    }
    // The fallback name is taken when the first cannot be loaded.
    auto library =
        ossl::Library::load({{"libcrypto.so.3"}, {"/nonexistent/ssleay32.so", "libssl.so.3"}, {}});
    EXPECT_NE(library->api().TLS_client_method, nullptr);
}

TEST_F(Tls, RedirectFromHttpToHttpsIsFollowed) {
    TlsServer server(certificates->file("good.pem"), certificates->file("good.key"));
    ScriptedServer origin({{answer("HTTP/1.1 307 Temporary Redirect", "",
                                   "Location: " + localUrl(server.port()) + "\r\n")}});
    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.post(origin.url("/send.xml"), body), "<data><code>1</code></data>");
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body, body);
}

TEST_F(Tls, RedirectFromHttpsToHttpIsRefusedWithNothingSent) {
    TlsServer server(certificates->file("good.pem"), certificates->file("good.key"));
    ScriptedServer plain({{answer("HTTP/1.0 200 OK", "<data/>")}});
    const std::string origin = "https://localhost:" + std::to_string(server.port());
    HttpClient client;
    client.setFollowRedirects(true);
    for (const char* code : {"301", "302", "303", "307", "308"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(failure(client, origin + "/moved?code=" + code + "&to=" + plain.url("/x")),
                  "Сервер localhost:" + std::to_string(server.port()) +
                      " перенаправил запрос с https на http (" + plain.url("/x") +
                      "): запрос не отправлен, чтобы не передавать данные открыто");
    }
    EXPECT_EQ(plain.connections(), 0u);

    // Staying on https, here to another name of the same server, is followed.
    EXPECT_EQ(client.post(origin + "/moved?code=308&to=https://127.0.0.1:" +
                              std::to_string(server.port()) + "/send.xml",
                          body),
              "<data><code>1</code></data>");
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].body, body);
}

TEST_F(Tls, ReadTimeOutCoversTheHandshake) {
    // Accepts the connection and never answers the ClientHello.
    ScriptedServer silent({{"", true}});
    HttpClient client;
    client.setReadTimeout(300ms);
    EXPECT_EQ(failure(client, "https://localhost:" + std::to_string(silent.port()) + "/"),
              "Истекло время ожидания ответа от localhost:" + std::to_string(silent.port()) +
                  " (300 мс)");
}
