#include "openssl_files.h"

namespace nomvex::http {

const char pathSeparators[] = "\\/:";

namespace {

// The folder as given, then the name: a separator between them unless the
// folder ends in one, or in a drive's colon ("C:" is that drive's current
// folder), as std::filesystem joins them.
std::string join(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

} // namespace

// The pair that the installer writes next to the add-in.
OpenSslFiles openSslFiles(const std::string& folder) {
    return {{join(folder, "libeay32.dll")},
            {join(folder, "ssleay32.dll"), join(folder, "libssl32.dll")},
            folder};
}

} // namespace nomvex::http
