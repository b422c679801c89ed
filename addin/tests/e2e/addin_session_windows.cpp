#include "addin_session.h"

#include "gateway.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nomvex::test {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

using Entry = HRESULT(STDAPICALLTYPE*)();

HRESULT callExport(HMODULE module, const char* name) {
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry ? entry() : E_NOTIMPL;
}

// The add-in installed as the installer leaves it: Nomvex.dll with the
// OpenSSL pair beside it, in a folder of the fixture. Copied once: a loaded
// library cannot be overwritten.
std::filesystem::path installedAddIn(const std::filesystem::path& fixture) {
    const auto folder = fixture / "addin";
    const auto dll = folder / "Nomvex.dll";
    if (std::filesystem::exists(dll)) return dll;
    const std::string built = environment("NOMVEX_E2E_DLL");
    const std::string pair = environment("NOMVEX_E2E_OPENSSL_PAIR");
    if (built.empty() || pair.empty()) {
        ADD_FAILURE() << "NOMVEX_E2E_DLL or NOMVEX_E2E_OPENSSL_PAIR not set";
        return {};
    }
    std::filesystem::create_directories(folder);
    for (const char* library : {"libeay32.dll", "ssleay32.dll"})
        std::filesystem::copy_file(hostPath(pair) / library, folder / library,
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(hostPath(built), dll,
                               std::filesystem::copy_options::overwrite_existing);
    return dll;
}

} // namespace

struct AddInSession::System {
    HMODULE library = nullptr;
    HCERTSTORE root = nullptr;
    const CERT_CONTEXT* added = nullptr;
    bool comStarted = false;

    explicit System(const std::filesystem::path& fixture) {
        comStarted = SUCCEEDED(CoInitialize(nullptr));
        // The gateway's test CA in the user's ROOT store, for this session only.
        std::ifstream der(fixture / "ca.der", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(der)), {});
        root =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (!root || bytes.empty() ||
            !CertAddEncodedCertificateToStore(
                root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bytes.data()),
                static_cast<DWORD>(bytes.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added))
            ADD_FAILURE() << "the test CA could not be added to the ROOT store";
        // A registry store writes its changes out on commit; the add-in opens its own handle.
        if (root) CertControlStore(root, 0, CERT_STORE_CTRL_COMMIT, nullptr);

        const auto dll = installedAddIn(fixture);
        if (dll.empty()) return;
        library = LoadLibraryW(dll.wstring().c_str());
        if (!library || callExport(library, "DllRegisterServer") != S_OK)
            ADD_FAILURE() << "Nomvex.dll could not be loaded and registered";
    }
    ~System() {
        if (library) {
            callExport(library, "DllUnregisterServer");
            FreeLibrary(library);
        }
        if (added) CertDeleteCertificateFromStore(added); // frees the context too
        if (root) {
            CertControlStore(root, 0, CERT_STORE_CTRL_COMMIT, nullptr);
            CertCloseStore(root, 0);
        }
        if (comStarted) CoUninitialize();
    }
};

AddInSession::AddInSession(const std::filesystem::path& fixture)
    : system_(std::make_unique<System>(fixture)) {
    if (!system_->library) return;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(L"AddIn.Nomvex", &clsid)) ||
        FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitDone, init_.put())) ||
        FAILED(init_->Init(&connection_))) {
        ADD_FAILURE() << "AddIn.Nomvex could not be created through COM";
        return;
    }
    ole::ComPtr<ILanguageExtender> extender;
    if (FAILED(init_->QueryInterface(IID_ILanguageExtender, extender.put()))) {
        ADD_FAILURE() << "no ILanguageExtender";
        return;
    }
    client_ = std::make_unique<Client>(std::move(extender), connection_);
}

AddInSession::~AddInSession() {
    client_.reset();
    if (init_) init_->Done();
    init_.reset();
    CoFreeUnusedLibraries();
    // system_ goes last (declared first): unregistered, CA removed, COM ended.
}

} // namespace nomvex::test
