// Which files hold OpenSSL on this system, in the order they are tried.
#pragma once

#include <filesystem>
#include <vector>

namespace nomvex::http {

struct OpenSslFiles {
    std::vector<std::filesystem::path> crypto; // first that loads wins
    std::vector<std::filesystem::path> ssl;
    std::filesystem::path folder; // empty: the system's search path
};

OpenSslFiles openSslFiles(const std::filesystem::path& configuredFolder);

} // namespace nomvex::http
