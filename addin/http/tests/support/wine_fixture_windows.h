// What the tests under wine64 share: paths of the native fixtures as wine's
// Z: drive shows them, their ports files, and a test CA trusted in the
// user's ROOT store for the life of one object (the driver's helper, which
// the add-in's tests and demonstration use too).
#pragma once

#include "driver/windows/trusted_certificate.h"

#include <cstdlib>
#include <fstream>
#include <map>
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

// The test CA trusted for the life of one object; `derFile` as the native
// side names it.
class TrustedTestCa : public driver::windows::TrustedCertificate {
public:
    explicit TrustedTestCa(const std::string& derFile) : TrustedCertificate(windowsPath(derFile)) {}
};

} // namespace nomvex::http::test
