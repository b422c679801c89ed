#include "driver/windows/trusted_certificate.h"

#include "text/utf.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace nomvex::driver::windows {

namespace {

// A registry store writes its changes out on commit; whoever verifies opens
// its own handle on the store and must see them.
void commit(HCERTSTORE store) {
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
}

} // namespace

TrustedCertificate::TrustedCertificate(const std::filesystem::path& derFile) {
    std::ifstream in(derFile, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), {});
    const std::string where = " (" + text::toUtf8(derFile.native()) + ")";
    if (der.empty()) throw std::runtime_error("no certificate to trust" + where);
    root_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!root_) throw std::runtime_error("the user's ROOT store cannot be opened" + where);
    if (!CertAddEncodedCertificateToStore(
            root_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_)) {
        CertCloseStore(root_, 0);
        throw std::runtime_error("the certificate cannot be added to the ROOT store" + where);
    }
    commit(root_);
}

TrustedCertificate::~TrustedCertificate() {
    CertDeleteCertificateFromStore(added_); // frees the context too
    commit(root_);
    CertCloseStore(root_, 0);
}

} // namespace nomvex::driver::windows
