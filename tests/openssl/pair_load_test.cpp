// Loads an OpenSSL pair the way the add-in does (from one folder, crypto
// first, then TLS) and calls into it through GetProcAddress.
// usage: openssl_pair_load_test FOLDER   (a Unix path is taken as drive Z:)
// NOMVEX_PLANTED_PROVIDER names planted_provider.dll for the configuration
// test, which needs a process where OpenSSL has not started yet
// (--gtest_filter=PairTest.StartsWithoutReadingAnyConfiguration).
#include "PlantedConfiguration.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring folder;

std::wstring windows_path(const char* path) {
    std::wstring result(path, path + std::strlen(path));
    for (wchar_t& c : result) {
        if (c == L'/') c = L'\\';
    }
    if (!result.empty() && result[0] == L'\\') result = L"Z:" + result;
    return result;
}

struct Library {
    HMODULE handle;
    explicit Library(const std::wstring& path)
        : handle(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~Library() {
        if (handle != nullptr) FreeLibrary(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <class Function> Function get(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }
};

class PairTest : public ::testing::Test {
protected:
    Library crypto{folder + L"\\libeay32.dll"};
    Library tls{folder + L"\\ssleay32.dll"};

    void SetUp() override {
        ASSERT_NE(crypto.handle, nullptr) << "libeay32.dll: error " << GetLastError();
        ASSERT_NE(tls.handle, nullptr) << "ssleay32.dll: error " << GetLastError();
    }
};

// The folders compiled into the pair for its configuration, engines and
// modules name a drive and lie under Program Files, which only
// administrators may change. (A folder without a drive would be taken on
// the current drive, where any user may create it.)
TEST_F(PairTest, ConsultsOnlyFoldersOfAdministrators) {
    using VersionText = const char* (*)(int);
    auto version = crypto.get<VersionText>("OpenSSL_version");
    ASSERT_NE(version, nullptr);
    constexpr int kinds[] = {4, 5, 8}; // OPENSSL_DIR, OPENSSL_ENGINES_DIR, OPENSSL_MODULES_DIR
    for (int kind : kinds) {
        const std::string text = version(kind);
        EXPECT_NE(text.find(": \"C:/Program Files/"), std::string::npos) << text;
    }
}

// Started as the add-in's first versions did (OPENSSL_init_ssl with no
// options), the pair reads no configuration by itself: neither the one in its
// own folder nor the one OPENSSL_CONF names.
TEST_F(PairTest, StartsWithoutReadingAnyConfiguration) {
    const char* planted = std::getenv("NOMVEX_PLANTED_PROVIDER");
    if (!planted) GTEST_SKIP() << "NOMVEX_PLANTED_PROVIDER not set";
    nomvex::test::PlantedConfiguration configuration(
        windows_path(planted), {std::filesystem::temp_directory_path() / "nomvex-planted-conf",
                                nomvex::test::configurationFolder(crypto.handle)});
    using Init = int (*)(uint64_t, const void*);
    auto init = tls.get<Init>("OPENSSL_init_ssl");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(0, nullptr), 1);
    EXPECT_FALSE(configuration.providerRan());

    // The control: loaded on purpose, the same file does run the planted DLL.
    using LoadFile = int (*)(const char*, const char*, unsigned long);
    auto load = crypto.get<LoadFile>("CONF_modules_load_file");
    ASSERT_NE(load, nullptr);
    load(configuration.file().string().c_str(), nullptr, 0);
    EXPECT_TRUE(configuration.providerRan());
}

TEST_F(PairTest, TlsLibraryUsesTheCryptoLibraryOfItsFolder) {
    // ssleay32.dll imports libeay32.dll by that name: no second crypto
    // library may have been loaded for it.
    EXPECT_EQ(GetModuleHandleW(L"libeay32.dll"), crypto.handle);
    EXPECT_EQ(GetModuleHandleW(L"libcrypto-3-x64.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"libcrypto-3.dll"), nullptr);
}

TEST_F(PairTest, ReportsItsVersion) {
    using VersionText = const char* (*)(int);
    auto version = crypto.get<VersionText>("OpenSSL_version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version(0)).rfind("OpenSSL 3.", 0), 0u) << version(0);
}

TEST_F(PairTest, OffersATls12OnlyClientContext) {
    using Method = const void* (*)();
    using NewContext = void* (*)(const void*);
    using Control = long (*)(void*, int, long, void*);
    using FreeContext = void (*)(void*);
    auto client_method = tls.get<Method>("TLS_client_method");
    auto tls12_method = tls.get<Method>("TLSv1_2_client_method");
    auto context_new = tls.get<NewContext>("SSL_CTX_new");
    auto context_ctrl = tls.get<Control>("SSL_CTX_ctrl");
    auto context_free = tls.get<FreeContext>("SSL_CTX_free");
    ASSERT_NE(client_method, nullptr);
    ASSERT_NE(tls12_method, nullptr);
    ASSERT_NE(context_new, nullptr);
    ASSERT_NE(context_ctrl, nullptr);
    ASSERT_NE(context_free, nullptr);

    constexpr int set_min_proto = 123; // SSL_CTRL_SET_MIN_PROTO_VERSION
    constexpr int set_max_proto = 124; // SSL_CTRL_SET_MAX_PROTO_VERSION
    constexpr long tls12 = 0x0303;     // TLS1_2_VERSION
    for (Method method : {client_method, tls12_method}) {
        void* context = context_new(method());
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context_ctrl(context, set_min_proto, tls12, nullptr), 1);
        EXPECT_EQ(context_ctrl(context, set_max_proto, tls12, nullptr), 1);
        context_free(context);
    }
}

TEST_F(PairTest, ExportsWhatAHttpsClientNeeds) {
    const char* tls_functions[] = {"SSL_new",
                                   "SSL_free",
                                   "SSL_set_fd",
                                   "SSL_connect",
                                   "SSL_read",
                                   "SSL_write",
                                   "SSL_shutdown",
                                   "SSL_get_error",
                                   "SSL_ctrl",
                                   "SSL_set1_host",
                                   "SSL_get_verify_result",
                                   "SSL_CTX_set_verify",
                                   "SSL_CTX_get_cert_store",
                                   "SSL_CTX_set_default_verify_paths",
                                   "OPENSSL_init_ssl"};
    const char* crypto_functions[] = {"X509_STORE_add_cert", "d2i_X509",
                                      "X509_free",           "ERR_get_error",
                                      "ERR_error_string_n",  "OPENSSL_init_crypto"};
    for (const char* name : tls_functions) {
        EXPECT_NE(GetProcAddress(tls.handle, name), nullptr) << "ssleay32.dll lacks " << name;
    }
    for (const char* name : crypto_functions) {
        EXPECT_NE(GetProcAddress(crypto.handle, name), nullptr) << "libeay32.dll lacks " << name;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: openssl_pair_load_test FOLDER\n");
        return 2;
    }
    folder = windows_path(argv[1]);
    return RUN_ALL_TESTS();
}
