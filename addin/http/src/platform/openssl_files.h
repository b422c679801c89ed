// Which files hold OpenSSL on this system, in the order they are tried.
// Paths are UTF-8 text, as every text of the client: std::filesystem::path
// would link libstdc++'s locale facets into the Windows DLL, several hundred
// kilobytes, for the one conversion a path needs there.
#pragma once

#include <string>
#include <vector>

namespace nomvex::http {

struct OpenSslFiles {
    std::vector<std::string> crypto; // first that loads wins
    std::vector<std::string> ssl;
    std::string folder; // empty: the system's search path
};

OpenSslFiles openSslFiles(const std::string& configuredFolder);

// What separates a file's name from its folder here ("/", or "\\/:" on Windows).
extern const char pathSeparators[];

} // namespace nomvex::http
