#include "addin_session.h"

#include "driver/windows/registered_library.h"
#include "driver/windows/trusted_certificate.h"
#include "gateway.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nomvex::test {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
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

// COM, the test CA trusted and the add-in registered, for one session.
struct AddInSession::System {
    driver::windows::ComApartment com;
    driver::windows::TrustedCertificate trust;
    driver::windows::RegisteredLibrary library;

    System(const std::filesystem::path& fixture, const std::filesystem::path& dll)
        : trust(fixture / "ca.der"), library(dll) {}
};

AddInSession::AddInSession(const std::filesystem::path& fixture) {
    const auto dll = installedAddIn(fixture);
    if (dll.empty()) return;
    try {
        system_ = std::make_unique<System>(fixture, dll);
        object_.emplace(driver::Object::create(
            *driver::windows::classFactory(L"AddIn.Nomvex").get(), connection_));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "AddIn.Nomvex could not be created through COM: " << error.what();
        return;
    }
    client_ = std::make_unique<Client>(ole::ComPtr<ILanguageExtender>::share(&object_->extender()),
                                       connection_);
}

AddInSession::~AddInSession() {
    client_.reset();
    object_.reset(); // Done and the last release
    CoFreeUnusedLibraries();
    // system_ goes last (declared first): unregistered, CA removed, COM ended.
}

} // namespace nomvex::test
