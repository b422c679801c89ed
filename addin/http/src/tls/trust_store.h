// Puts the system's trusted root certificates into a TLS context.
// Each system has its own roots, yet this lives with the TLS code rather than
// in platform/: it fills OpenSSL's store through the function table, and
// platform/ lies beneath tls/ (which loads OpenSSL through platform/'s files
// and libraries), so the includes go one way.
#pragma once

#include "openssl_api.h"

namespace nomvex::http {

// Throws HttpError when the system's roots cannot be read.
void loadSystemRoots(const ossl::Api& api, ossl::SSL_CTX* context);

} // namespace nomvex::http
