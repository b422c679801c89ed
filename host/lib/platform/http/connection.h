// HTTPСоединение: a server, how to reach it (port, proxy, TLS, time-out) and
// the exchanges a script makes with it. Nothing is opened until an exchange.
#pragma once

#include "bsl/core/object.h"
#include "platform/http/transfer.h"

namespace bsl::http {

class HttpConnection : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    // Новый HTTPСоединение(...) with the arguments as written, checked by the
    // parameter list of the interpreter's generation.
    static Value make(Interpreter& in, Args a);

    Str server;
    int64_t port = 0; // 0: the scheme's
    Str user, password;
    Value proxy; // ИнтернетПрокси or Неопределено
    int64_t timeout = 0;
    Value secure; // ЗащищенноеСоединениеOpenSSL or Неопределено
    bool secureFlag = false; // the 8.1 Булево in its place
    bool osAuthentication = false;

    bool isSecure() const { return secureFlag || !secure.isUndefined(); }
    // "https://server:port/resource", the resource's unsafe bytes escaped.
    std::string url(const Str& resource) const;
    // The exchange as far as the connection decides it (where, TLS, proxy,
    // credentials, time-out).
    TransferRequest request(Interpreter& in, const std::string& method, const Str& resource) const;
};

} // namespace bsl::http
