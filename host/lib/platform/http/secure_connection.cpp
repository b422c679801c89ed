#include "platform/http/secure_connection.h"

#include "platform/files/script_path.h"

namespace bsl::http {

const ClassInfo& SecureConnection::cls() {
    static ClassInfo c("ЗащищенноеСоединениеOpenSSL", "OpenSSLSecureConnection");
    static bool described = [] {
        c.property<SecureConnection>("СертификатКлиента", "ClientCertificate",
                                     [](SecureConnection& s) { return s.clientCertificate; })
            .property<SecureConnection>("СертификатыУдостоверяющихЦентров",
                                        "CertificationAuthorityCertificates",
                                        [](SecureConnection& s) { return s.authorities; });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ClientCertificateFile::cls() {
    static ClassInfo c("СертификатКлиентаФайл", "FileClientCertificate");
    static bool described = [] {
        c.property<ClientCertificateFile>("ИмяФайла", "FileName", [](ClientCertificateFile& f) {
            return Value::string(files::scriptPath(f.file));
        });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& AuthoritiesFile::cls() {
    static ClassInfo c("СертификатыУдостоверяющихЦентровФайл",
                       "FileCertificationAuthorityCertificates");
    static bool described = [] {
        c.property<AuthoritiesFile>("ИмяФайла", "FileName", [](AuthoritiesFile& f) {
            return Value::string(files::scriptPath(f.file));
        });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::http
