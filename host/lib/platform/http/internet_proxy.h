// ИнтернетПрокси: the proxy server of each protocol, as HTTPСоединение uses it.
#pragma once

#include <map>
#include <string>

#include "bsl/core/object.h"

namespace bsl::http {

class InternetProxy : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    struct Entry {
        Str server;
        int64_t port = 0;
        Str user, password;
    };
    // By protocol in lower case ("http", "https", "ftp").
    std::map<Str, Entry> entries;
    // For the entries set without their own user.
    Str user, password;

    // The proxy an exchange of `protocol` goes through: "http://server:port"
    // with its user and password; empty url when none is set for it.
    struct Use {
        std::string url, user, password;
    };
    Use forProtocol(const Str& protocol) const;
};

} // namespace bsl::http
