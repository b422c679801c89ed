// The Windows build over TLS under wine64: OpenSSL from a libeay32.dll and
// ssleay32.dll pair in the configured folder, the chain checked against the
// ROOT system store, the host name checked, TLS 1.2 only. The servers are
// native helpers started around this test (wine/tls_servers.py).
#include "nomvex/http/HttpClient.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

using namespace nomvex::http;

namespace {

// A Unix path as wine's Z: drive shows it.
std::string windowsPath(std::string unixPath) {
    for (char& c : unixPath)
        if (c == '/') c = '\\';
    return "Z:" + unixPath;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class WineTls : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = environment("NOMVEX_HTTP_TLS_FIXTURE");
        pair_ = environment("NOMVEX_HTTP_OPENSSL_PAIR");
        if (fixture_.empty() || pair_.empty()) GTEST_SKIP() << "no TLS servers or OpenSSL pair";
        std::ifstream ports(windowsPath(fixture_ + "/ports.txt"));
        std::string line;
        while (std::getline(ports, line)) {
            auto equals = line.find('=');
            if (equals != std::string::npos)
                ports_[line.substr(0, equals)] = line.substr(equals + 1);
        }
        ASSERT_EQ(ports_.size(), 4u);

        // The test CA goes into the user's ROOT store for this test only.
        std::ifstream der(windowsPath(fixture_ + "/ca.der"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(der)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        root_ =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        ASSERT_NE(root_, nullptr);
        ASSERT_TRUE(CertAddEncodedCertificateToStore(
            root_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bytes.data()),
            static_cast<DWORD>(bytes.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_));
        // A registry store writes its changes out on commit; the client opens its own handle.
        CertControlStore(root_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    void TearDown() override {
        if (added_) CertDeleteCertificateFromStore(added_); // frees the context too
        if (root_) {
            CertControlStore(root_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
            CertCloseStore(root_, 0);
        }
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
    HCERTSTORE root_ = nullptr;
    const CERT_CONTEXT* added_ = nullptr;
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
