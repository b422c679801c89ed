// A certificate authority trusted in the current user's ROOT store for the
// life of one object: how tests and the demonstration make a gateway's test
// certificate acceptable to code that verifies against the system's store.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <filesystem>

namespace nomvex::driver::windows {

class TrustedCertificate {
public:
    // `derFile`: the certificate, DER-encoded. Throws std::runtime_error
    // naming the file when it cannot be read or added.
    explicit TrustedCertificate(const std::filesystem::path& derFile);
    ~TrustedCertificate(); // removed from the store again
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    HCERTSTORE root_ = nullptr;
    const CERT_CONTEXT* added_ = nullptr;
};

} // namespace nomvex::driver::windows
