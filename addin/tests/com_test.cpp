// Through real COM under Windows: the built Nomvex.dll registers itself, is
// created by its ProgID like 1C creates it, and answers as it does in-process.

#include "AddInLib.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nomvex::test {
namespace {

std::wstring g_dll; // the built library, from the command line

const CLSID kClsid = {0x5F578555, 0x0ECF, 0x4472, {0xB8, 0xD0, 0xAD, 0xDA, 0x28, 0xA5, 0x2B, 0x1F}};
const wchar_t kClassKey[] = L"CLSID\\{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}";

using Entry = HRESULT(STDAPICALLTYPE*)();

// One library loaded at a path of our choice, with its exports.
class Library {
public:
    explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    explicit operator bool() const { return module_ != nullptr; }
    HRESULT call(const char* name) const {
        auto entry =
            reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        return entry ? entry() : E_NOTIMPL;
    }

private:
    HMODULE module_;
};

std::wstring readDefault(const std::wstring& key, bool* exists, DWORD* namedValues) {
    HKEY handle = nullptr;
    *exists = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS;
    if (!*exists) return {};
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer, type = 0;
    const bool read = RegQueryValueExW(handle, nullptr, nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
    DWORD values = 0;
    RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    // The default value counts among the values when it is set.
    *namedValues = read ? values - 1 : values;
    return read && type == REG_SZ ? std::wstring(buffer) : std::wstring(L"<no REG_SZ default>");
}

std::wstring shortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return buffer;
}

class RealCom : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
};

TEST_F(RealCom, RegistersItsFiveKeysWithTheShortPathOfAFolderWithASpace) {
    const auto folder = std::filesystem::temp_directory_path() / L"Nomvex test folder";
    std::filesystem::create_directories(folder);
    const auto copy = folder / L"Nomvex.dll";
    std::filesystem::copy_file(g_dll, copy, std::filesystem::copy_options::overwrite_existing);
    {
        Library library(copy.wstring());
        ASSERT_TRUE(library);
        ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
        const std::wstring classKey = kClassKey;
        const struct {
            std::wstring key;
            std::wstring value;
        } rows[] = {
            {classKey, L"V7 AddIn 2.0"},
            {classKey + L"\\InprocServer32", shortForm(copy.wstring())},
            {L"AddIn.Nomvex", L"V7 AddIn 2.0"},
            {L"AddIn.Nomvex\\Clsid", L"{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}"},
            {classKey + L"\\ProgID", L"AddIn.Nomvex"},
        };
        for (const auto& row : rows) {
            bool exists = false;
            DWORD named = 99;
            EXPECT_EQ(readDefault(row.key, &exists, &named), row.value);
            EXPECT_TRUE(exists);
            EXPECT_EQ(named, 0u) << "no named values, no ThreadingModel";
        }
        EXPECT_EQ(rows[1].value.find(L' '), std::wstring::npos) << "the short form has no space";

        ASSERT_EQ(library.call("DllUnregisterServer"), S_OK);
        for (const auto& row : rows) {
            bool exists = true;
            DWORD named = 0;
            readDefault(row.key, &exists, &named);
            EXPECT_FALSE(exists);
        }
        EXPECT_EQ(library.call("DllUnregisterServer"), S_OK);
    }
    std::filesystem::remove_all(folder);
}

class Created : public RealCom {
protected:
    void SetUp() override {
        library_ = std::make_unique<Library>(g_dll);
        ASSERT_TRUE(*library_);
        ASSERT_EQ(library_->call("DllRegisterServer"), S_OK);
        CLSID clsid{};
        // 1C writes the ProgID in its own letter case.
        ASSERT_EQ(CLSIDFromProgID(L"Addin.Nomvex", &clsid), S_OK);
        ASSERT_TRUE(IsEqualCLSID(clsid, kClsid));
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitDone, init_.put()),
            S_OK);
        ASSERT_EQ(init_->Init(&connection_), S_OK);
        ole::ComPtr<ILanguageExtender> extender;
        ASSERT_EQ(init_->QueryInterface(IID_ILanguageExtender, extender.put()), S_OK);
        client_ = std::make_unique<Client>(std::move(extender), connection_);
    }
    void TearDown() override {
        client_.reset();
        if (init_) init_->Done();
        init_.reset();
        CoFreeUnusedLibraries();
        library_->call("DllUnregisterServer");
        library_.reset();
    }
    Connection connection_;
    ole::ComPtr<IInitDone> init_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<Library> library_;
};

TEST_F(Created, AnswersLikeTheHostExpects) {
    Client& addin = *client_;
    LONG count = 0;
    EXPECT_EQ(addin->GetNProps(&count), S_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(addin->GetNMethods(&count), S_OK);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(addin.findMethod(u"Пост"), 3);
    EXPECT_EQ(addin.findMethod(u"ИспользоватьSSL23"), 10);
    EXPECT_EQ(addin.findProp(u" "), 3);
    EXPECT_EQ(addin.findProp(u"testmode"), -1);

    SAFEARRAY* info = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    EXPECT_EQ(init_->GetInfo(&info), S_OK);
    VARIANT version;
    VariantInit(&version);
    LONG index = 0;
    SafeArrayGetElement(info, &index, &version);
    EXPECT_EQ(version.vt, VT_BSTR);
    EXPECT_EQ(ole::textOf(version.bstrVal), u"2000");
    VariantClear(&version);
    SafeArrayDestroy(info);

    ole::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(init_->QueryInterface(IID_IDispatch, dispatch.put()), S_OK);
    UINT types = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&types), E_NOTIMPL);
}

TEST_F(Created, ReportsAndConversionsThroughCom) {
    Client& addin = *client_;
    addin.call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    auto reports = addin.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 1006);
    EXPECT_EQ(reports[0].source, u"Nomvex");
    EXPECT_EQ(static_cast<std::uint32_t>(reports[0].scode), 0x80004005u);

    addin.call(u"ПолучитьДочернююНоду", {u"a", u"", u"abc"});
    reports = addin.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description,
              u"Параметр номер 3 не может быть преобразован в целое число.");

    EXPECT_EQ(addin.set(u"TestMode", Arg(u"abc")), S_FALSE);
    reports = addin.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.rfind(u"Ошибка изменения свойства: ", 0), 0u);
}

TEST_F(Created, TestModeShowsTheSerialisedRequest) {
    // With test mode on, `Пост` writes the request before it converts its URL;
    // a URL that is no text stops it right there, before any network use.
    Client& addin = *client_;
    DeleteFileW(L"C:\\req.xml");
    EXPECT_EQ(addin.set(u"ТестовыйРежим", Arg(1)), S_OK);
    addin.call(u"НачатьПодготовку", {u"data"});
    addin.call(u"ДобавитьНоду", {u"login", u"x", u"", u""});
    addin.call(u"ДобавитьНоду", {u"password", u"секрет", u"", u""});
    addin.call(u"ДобавитьНоду", {u"to", u"", u"number", u"123"});
    addin.call(u"ДобавитьНоду", {u"text", u"Привет <&>", u"", u""});
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    addin.call(u"Пост", {Arg(null)});
    const auto reports = addin.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, u"Параметр номер 1 не может быть преобразован в строку.");
    std::ifstream in(L"C:\\req.xml", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><login>x</login>"
                       "<password>********</password><to number=\"123\"/>"
                       "<text>Привет &lt;&amp;&gt;</text></data>\n");
}

TEST_F(Created, TwoObjectsAndUnloading) {
    ole::ComPtr<IInitDone> second;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitDone, second.put()),
              S_OK);
    Connection otherHost;
    ASSERT_EQ(second->Init(&otherHost), S_OK);
    ole::ComPtr<ILanguageExtender> extender;
    second->QueryInterface(IID_ILanguageExtender, extender.put());
    Client other(std::move(extender), otherHost);
    other.call(u"НачатьПодготовку", {u"data"});
    client_->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(client_->takeReports().size(), 1u) << "the first object has no document";
    EXPECT_TRUE(other.takeReports().empty());
    EXPECT_EQ(library_->call("DllCanUnloadNow"), S_FALSE);
    second->Done();
}

} // namespace
} // namespace nomvex::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: addin_com_tests <path of Nomvex.dll>\n");
        return 2;
    }
    const std::string path = argv[1];
    nomvex::test::g_dll.assign(path.begin(), path.end());
    return RUN_ALL_TESTS();
}
