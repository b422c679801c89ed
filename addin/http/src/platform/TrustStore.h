// Puts the system's trusted root certificates into a TLS context.
#pragma once

#include "../tls/OpenSslApi.h"

namespace nomvex::http {

// Throws HttpError when the system's roots cannot be read.
void loadSystemRoots(const ossl::Api& api, ossl::SSL_CTX* context);

} // namespace nomvex::http
