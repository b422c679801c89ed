#include "openssl_files.h"

namespace nomvex::http {

const char pathSeparators[] = "/";

// The system's OpenSSL 3, found by the dynamic linker.
OpenSslFiles openSslFiles(const std::string&) {
    return {{"libcrypto.so.3"}, {"libssl.so.3"}, {}};
}

} // namespace nomvex::http
