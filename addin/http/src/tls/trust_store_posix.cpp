#include "trust_store.h"

#include "nomvex/http/http_error.h"

namespace nomvex::http {

// OpenSSL's default verify paths: the distribution's CA bundle, or the
// files that SSL_CERT_FILE and SSL_CERT_DIR name.
void loadSystemRoots(const ossl::Api& api, ossl::SSL_CTX* context) {
    if (api.SSL_CTX_set_default_verify_paths(context) != 1)
        throw HttpError("Не удалось загрузить корневые сертификаты системы: " +
                        ossl::errorQueueText(api));
}

} // namespace nomvex::http
