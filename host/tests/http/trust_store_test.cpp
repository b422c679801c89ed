// The session's trust store: the combined bundle both HTTPСоединение and the
// add-in read, refusals of bad CA files, and SSL_CERT_FILE for the session.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "gateway_process.h"
#include "platform/http/trust_store.h"

namespace bsl::http::test {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder_.path() / "system.pem") << "SYSTEM-CERTS"; // no final newline
        std::ofstream(folder_.path() / "extra.pem")
            << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
        std::ofstream(folder_.path() / "not-pem.txt") << "just text\n";
    }
    ScratchFolder folder_{"trust-store-test"};
};

TEST_F(TrustStoreTest, BundleIsSystemThenExtrasEachOnItsOwnLines) {
    TrustStore store(folder_.path(), folder_.path() / "system.pem");
    EXPECT_EQ(read(store.bundle()), "SYSTEM-CERTS\n");
    store.addCaFile(folder_.path() / "extra.pem");
    EXPECT_EQ(read(store.bundle()),
              "SYSTEM-CERTS\n-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(store.bundle().parent_path(), folder_.path());
}

TEST_F(TrustStoreTest, BadFilesAreRefusedByName) {
    TrustStore store(folder_.path(), folder_.path() / "system.pem");
    for (const char* name : {"missing.pem", "not-pem.txt"}) {
        const auto file = folder_.path() / name;
        try {
            store.addCaFile(file);
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(read(store.bundle()), "SYSTEM-CERTS\n") << "a refused file left the bundle as it was";
    EXPECT_THROW(TrustStore(folder_.path(), folder_.path() / "no-system.pem"), std::runtime_error);
}

TEST_F(TrustStoreTest, SessionScopeSetsAndRestoresTheEnvironment) {
    TrustStore store(folder_.path(), folder_.path() / "system.pem");
    for (const char* before : {"/elsewhere/ca.pem", static_cast<const char*>(nullptr)}) {
        if (before)
            setenv("SSL_CERT_FILE", before, 1);
        else
            unsetenv("SSL_CERT_FILE");
        {
            ProcessTrustScope scope(store);
            ASSERT_NE(std::getenv("SSL_CERT_FILE"), nullptr);
            EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")), store.bundle().string());
        }
        const char* after = std::getenv("SSL_CERT_FILE");
        if (before) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(std::string(after), before);
        } else {
            EXPECT_EQ(after, nullptr);
        }
    }
    unsetenv("SSL_CERT_FILE");
}

} // namespace
} // namespace bsl::http::test
