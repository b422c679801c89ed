#include "OpenSslFiles.h"

namespace nomvex::http {

// The system's OpenSSL 3, found by the dynamic linker.
OpenSslFiles openSslFiles(const std::filesystem::path&) {
    return {{"libcrypto.so.3"}, {"libssl.so.3"}, {}};
}

} // namespace nomvex::http
