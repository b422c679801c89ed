#include "trust_store.h"

#include "../platform/windows_text.h"
#include "nomvex/http/http_error.h"

#include <wincrypt.h>

#include <cstring>
#include <vector>

namespace nomvex::http {

namespace {

struct SystemStore {
    HCERTSTORE handle;
    ~SystemStore() {
        if (handle) CertCloseStore(handle, 0);
    }
};

// Whether Windows lets this root vouch for servers. A root's uses are those
// of its extended key usage extension and of the usage property the store
// keeps for it (an administrator's or Windows' own restriction); no usage
// at all found means every use (CRYPT_E_NOT_FOUND), an empty one none.
bool vouchesForServers(const CERT_CONTEXT* certificate) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size))
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    SetLastError(0);
    if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size))
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    if (usage->cUsageIdentifier == 0)
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0)
            return true;
    return false;
}

} // namespace

// The ROOT system store's roots that may vouch for servers, copied
// certificate by certificate into OpenSSL's store.
void loadSystemRoots(const ossl::Api& api, ossl::SSL_CTX* context) {
    SystemStore store{CertOpenSystemStoreW(0, L"ROOT")};
    if (!store.handle)
        throw HttpError("Не удалось открыть хранилище корневых сертификатов Windows: " +
                        windows::errorText(GetLastError()));
    ossl::X509_STORE* target = api.SSL_CTX_get_cert_store(context);
    const CERT_CONTEXT* certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store.handle, certificate))) {
        if (!vouchesForServers(certificate)) continue;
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
