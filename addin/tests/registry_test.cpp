// Self-registration into the file-backed HKEY_CLASSES_ROOT of our COM layer.

#include "AddInObj.h"
#include "Nomvex.h"
#include "platform/compat_posix.h"
#include "text/utf.h"

#include <gtest/gtest.h>
#include <nomvex/identity.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace nomvex {
namespace {

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("nomvex-registry-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        compat::setRegistryStorePath(folder_ / "classes_root.reg");
    }
    void TearDown() override {
        compat::setModulePath(u"");
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

const char16_t kClass[] = u"CLSID\\{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}";

std::map<std::u16string, std::u16string> defaults() {
    std::map<std::u16string, std::u16string> out;
    for (const auto& e : compat::registryEntries())
        if (e.hasDefault) out[e.key] = e.defaultValue;
    return out;
}

// The class is created by its binary identifier and registered by its text:
// the two must name the same class.
TEST(Identity, BinaryClassIdIsTheRegisteredText) {
    const CLSID& c = CLSID_AddInObject;
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(c.Data1), unsigned{c.Data2}, unsigned{c.Data3},
                  unsigned{c.Data4[0]}, unsigned{c.Data4[1]}, unsigned{c.Data4[2]},
                  unsigned{c.Data4[3]}, unsigned{c.Data4[4]}, unsigned{c.Data4[5]},
                  unsigned{c.Data4[6]}, unsigned{c.Data4[7]});
    EXPECT_EQ(text, identity::kClsid);
}

TEST_F(Registration, WritesTheFiveDefaultValues) {
    compat::setModulePath(u"/opt/1c/Nomvex.dll");
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllRegisterServer(), S_OK) << "twice gives the same";
    const auto values = defaults();
    const std::map<std::u16string, std::u16string> expected = {
        {kClass, u"V7 AddIn 2.0"},
        {std::u16string(kClass) + u"\\InprocServer32", u"/opt/1c/Nomvex.dll"},
        {u"AddIn.Nomvex", u"V7 AddIn 2.0"},
        {u"AddIn.Nomvex\\Clsid", u"{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}"},
        {std::u16string(kClass) + u"\\ProgID", u"AddIn.Nomvex"},
    };
    EXPECT_EQ(values, expected);
    for (const auto& e : compat::registryEntries())
        EXPECT_EQ(e.namedValues, 0u);
}

TEST_F(Registration, UnregisterRemovesAllFive) {
    compat::setModulePath(u"/opt/1c/Nomvex.dll");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_TRUE(defaults().empty());
    EXPECT_EQ(DllUnregisterServer(), S_OK) << "missing keys are no failure";
}

TEST_F(Registration, UnwritableStoreFails) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "blocker") << "a file, not a folder";
    compat::setRegistryStorePath(folder_ / "blocker" / "classes_root.reg");
    EXPECT_EQ(static_cast<std::uint32_t>(DllRegisterServer()), 0x80004005u);
}

TEST_F(Registration, StoreSurvivesOddCharacters) {
    compat::setModulePath(u"/opt/папка с пробелом\\и\tтаб/Nomvex.dll");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(defaults()[std::u16string(kClass) + u"\\InprocServer32"],
              u"/opt/папка с пробелом\\и\tтаб/Nomvex.dll");
}

} // namespace
} // namespace nomvex
