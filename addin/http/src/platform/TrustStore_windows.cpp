#include "TrustStore.h"

#include "WindowsText.h"
#include "nomvex/http/HttpClient.h"

#include <wincrypt.h>

namespace nomvex::http {

namespace {

struct SystemStore {
    HCERTSTORE handle;
    ~SystemStore() {
        if (handle) CertCloseStore(handle, 0);
    }
};

} // namespace

// The ROOT system store, copied certificate by certificate into OpenSSL's store.
void loadSystemRoots(const ossl::Api& api, ossl::SSL_CTX* context) {
    SystemStore store{CertOpenSystemStoreW(0, L"ROOT")};
    if (!store.handle)
        throw HttpError("Не удалось открыть хранилище корневых сертификатов Windows: " +
                        windows::errorText(GetLastError()));
    ossl::X509_STORE* target = api.SSL_CTX_get_cert_store(context);
    const CERT_CONTEXT* certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store.handle, certificate))) {
        const unsigned char* bytes = certificate->pbCertEncoded;
        ossl::X509* parsed =
            api.d2i_X509(nullptr, &bytes, static_cast<long>(certificate->cbCertEncoded));
        if (!parsed) continue; // a root OpenSSL cannot read cannot vouch for anyone
        api.X509_STORE_add_cert(target, parsed); // a duplicate is no failure
        api.X509_free(parsed);
    }
    api.ERR_clear_error();
}

} // namespace nomvex::http
