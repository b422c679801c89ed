// Windows: OpenSSL comes from the configured folder only when a TLS
// connection needs it; without it https fails naming file and folder, and
// plain http goes on working. Which files the folder gives.
#include "nomvex/http/http_client.h"
#include "support/scripted_server.h"
#include "tls/openssl_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

using namespace nomvex::http;
using namespace nomvex::http::test;

TEST(OpenSslOnWindows, MissingPairIsNamedWithItsFolderAndHttpStillWorks) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path folder = std::filesystem::path(temp) / L"nomvex-no-openssl";
    std::filesystem::create_directories(folder);

    const auto text = folder.u8string();
    const std::string folderText(text.begin(), text.end());

    ScriptedServer server({{answer("HTTP/1.1 200 OK", "<plain/>")}});
    HttpClient client;
    client.setOpenSslFolder(folderText);
    try {
        client.post("https://127.0.0.1:" + std::to_string(server.port()) + "/send.xml", "<x/>");
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        std::string expected =
            "Не удалось загрузить библиотеку OpenSSL libeay32.dll из папки " + folderText + ": ";
        EXPECT_EQ(std::string(error.what()).find(expected), 0u) << error.what();
    }
    EXPECT_FALSE(ossl::Library::loaded());
    EXPECT_EQ(client.post(server.url("/send.xml"), "<x/>"), "<plain/>");
    std::filesystem::remove(folder);
}

// The pair's files are the folder joined with their names as std::filesystem
// joins paths: the add-in passes its own folder with a trailing backslash,
// other callers may pass one without, or a drive alone.
TEST(OpenSslOnWindows, FilesAreTheFolderJoinedWithTheirNames) {
    const std::wstring folders[] = {L"C:\\Program Files\\Nomvex\\",
                                    L"C:\\Program Files\\Nomvex",
                                    L"C:/1C/Базы/",
                                    L"\\\\server\\share\\Nomvex",
                                    L"C:",
                                    L""};
    const auto utf8 = [](const std::filesystem::path& path) {
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    };
    for (const auto& folder : folders) {
        const OpenSslFiles files = openSslFiles(utf8(folder));
        const std::filesystem::path base(folder);
        EXPECT_EQ(files.folder, utf8(folder));
        EXPECT_EQ(files.crypto, std::vector<std::string>{utf8(base / L"libeay32.dll")})
            << files.folder;
        EXPECT_EQ(files.ssl, (std::vector<std::string>{utf8(base / L"ssleay32.dll"),
                                                       utf8(base / L"libssl32.dll")}))
            << files.folder;
    }
}
