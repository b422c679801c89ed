// The Windows build over TLS under wine64: OpenSSL from a libeay32.dll and
// ssleay32.dll pair in the configured folder, the chain checked against the
// ROOT system store, the host name checked, TLS 1.2 only. The servers are
// native helpers started around this test (wine/tls_servers.py).
#include "nomvex/http/http_client.h"

#include "PlantedConfiguration.h"
#include "support/wine_fixture_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST_F(WineTls, AServerThatRefusesTheRequestEarlyIsHeard) {
    // It reads the first kilobytes, answers 413 and closes with the rest
    // unread: sending fails, and the answer it sent is the outcome.
    HttpClient client;
    client.setOpenSslFolder(windowsPath(pair_));
    try {
        client.post("https://localhost:" + ports_.at("good") + "/early413",
                    std::string(16 << 20, 'x'));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()), "HTTP/1.0 413 Request Entity Too Large");
        EXPECT_EQ(error.status(), 413);
    }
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

namespace {

// The current directory, changed for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const wchar_t* folder) {
        if (!GetCurrentDirectoryW(MAX_PATH, previous_) || !SetCurrentDirectoryW(folder))
            throw std::runtime_error("cannot change the current directory");
    }
    ~CurrentDirectory() { SetCurrentDirectoryW(previous_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    wchar_t previous_[MAX_PATH] = {};
};

struct LoadedModule {
    HMODULE handle;
    explicit LoadedModule(const std::filesystem::path& file)
        : handle(LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~LoadedModule() {
        if (handle) FreeLibrary(handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
};

} // namespace

// Run in a process of its own (ctest's nomvex_http_wine_openssl_config), so
// that nothing has started OpenSSL before the configuration is planted.
TEST(WineOpenSslConfig, NoPlantedConfigurationIsReadAndNoPlantedDllRuns) {
    const std::string fixture = environment("NOMVEX_HTTP_TLS_FIXTURE");
    const std::string pair = environment("NOMVEX_HTTP_OPENSSL_PAIR");
    const std::string planted = environment("NOMVEX_PLANTED_PROVIDER");
    if (fixture.empty() || pair.empty() || planted.empty())
        GTEST_SKIP() << "no TLS servers, OpenSSL pair or planted provider";
    TrustedTestCa ca(fixture + "/ca.der");

    // Planted where the pair would look, with C: as the current drive (a
    // folder without a drive, like the /nomvex/ssl of earlier builds, then
    // means C:\nomvex\ssl, which any user may create), and where OPENSSL_CONF
    // points.
    CurrentDirectory onDriveC(L"C:\\");
    LoadedModule crypto(windowsPath(pair + "/libeay32.dll"));
    ASSERT_NE(crypto.handle, nullptr);
    nomvex::test::PlantedConfiguration configuration(
        windowsPath(planted), {std::filesystem::temp_directory_path() / "nomvex-planted-conf",
                               nomvex::test::configurationFolder(crypto.handle)});

    HttpClient client;
    client.setOpenSslFolder(windowsPath(pair));
    EXPECT_EQ(
        client.post("https://localhost:" + readPorts(fixture).at("good") + "/send.xml", "<x/>"),
        "<data><code>1</code><sni>localhost</sni><version>HTTP/1.0</version></data>");
    EXPECT_FALSE(configuration.providerRan());

    // The control: loaded on purpose, the same file does run the planted DLL.
    using LoadFile = int (*)(const char*, const char*, unsigned long);
    auto load = reinterpret_cast<LoadFile>(
        reinterpret_cast<void (*)()>(GetProcAddress(crypto.handle, "CONF_modules_load_file")));
    ASSERT_NE(load, nullptr);
    load(configuration.file().string().c_str(), nullptr, 0);
    EXPECT_TRUE(configuration.providerRan());
}
