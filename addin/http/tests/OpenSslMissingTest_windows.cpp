// Windows: OpenSSL comes from the configured folder only when a TLS
// connection needs it; without it https fails naming file and folder, and
// plain http goes on working.
#include "nomvex/http/HttpClient.h"
#include "support/ScriptedServer.h"
#include "tls/OpenSslApi.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace nomvex::http;
using namespace nomvex::http::test;

TEST(OpenSslOnWindows, MissingPairIsNamedWithItsFolderAndHttpStillWorks) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path folder = std::filesystem::path(temp) / L"nomvex-no-openssl";
    std::filesystem::create_directories(folder);

    ScriptedServer server({{answer("HTTP/1.1 200 OK", "<plain/>")}});
    HttpClient client;
    client.setOpenSslFolder(folder);
    try {
        client.post("https://127.0.0.1:" + std::to_string(server.port()) + "/send.xml", "<x/>");
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        auto text = folder.u8string();
        std::string expected = "Не удалось загрузить библиотеку OpenSSL libeay32.dll из папки " +
                               std::string(text.begin(), text.end()) + ": ";
        EXPECT_EQ(std::string(error.what()).find(expected), 0u) << error.what();
    }
    EXPECT_FALSE(ossl::Library::loaded());
    EXPECT_EQ(client.post(server.url("/send.xml"), "<x/>"), "<plain/>");
    std::filesystem::remove(folder);
}
