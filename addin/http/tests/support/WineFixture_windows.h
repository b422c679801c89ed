// What the tests under wine64 share: paths of the native fixtures as wine's
// Z: drive shows them, their ports files, and a test CA trusted in the
// user's ROOT store for the life of one object.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace nomvex::http::test {

inline std::string windowsPath(std::string unixPath) {
    for (char& c : unixPath)
        if (c == '/') c = '\\';
    return "Z:" + unixPath;
}

inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// name=port lines of a fixture's ports.txt.
inline std::map<std::string, std::string> readPorts(const std::string& fixture) {
    std::map<std::string, std::string> ports;
    std::ifstream file(windowsPath(fixture + "/ports.txt"));
    std::string line;
    while (std::getline(file, line)) {
        auto equals = line.find('=');
        if (equals != std::string::npos) ports[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return ports;
}

class TrustedTestCa {
public:
    explicit TrustedTestCa(const std::string& derFile) {
        std::ifstream der(windowsPath(derFile), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(der)), std::istreambuf_iterator<char>());
        if (bytes.empty()) throw std::runtime_error("no test CA in " + derFile);
        root_ =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (!root_) throw std::runtime_error("cannot open the ROOT store");
        if (!CertAddEncodedCertificateToStore(
                root_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bytes.data()),
                static_cast<DWORD>(bytes.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_)) {
            CertCloseStore(root_, 0);
            throw std::runtime_error("cannot add the test CA to the ROOT store");
        }
        // A registry store writes its changes out on commit; the client opens its own handle.
        CertControlStore(root_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    ~TrustedTestCa() {
        CertDeleteCertificateFromStore(added_); // frees the context too
        CertControlStore(root_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        CertCloseStore(root_, 0);
    }
    TrustedTestCa(const TrustedTestCa&) = delete;
    TrustedTestCa& operator=(const TrustedTestCa&) = delete;

private:
    HCERTSTORE root_ = nullptr;
    const CERT_CONTEXT* added_ = nullptr;
};

} // namespace nomvex::http::test
