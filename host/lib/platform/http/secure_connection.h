// ЗащищенноеСоединениеOpenSSL: HTTPСоединение goes over TLS. Without CA
// certificates the server is checked against the session's trust store (the
// operating system's store on the platform); the server's name must be one
// its certificate carries.
#pragma once

#include <filesystem>

#include "bsl/core/object.h"

namespace bsl::http {

class SecureConnection : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Value clientCertificate; // СертификатКлиентаФайл or Неопределено
    Value authorities; // СертификатыУдостоверяющихЦентровФайл or Неопределено
};

// СертификатКлиентаФайл(ИмяФайла, Пароль): a PEM file with the certificate and its key.
class ClientCertificateFile : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    std::filesystem::path file;
    Str password;
};

// СертификатыУдостоверяющихЦентровФайл(ИмяФайла): these authorities instead of the store.
class AuthoritiesFile : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    std::filesystem::path file;
};

} // namespace bsl::http
