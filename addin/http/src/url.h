// Absolute http/https URLs as the client uses them: parsed, normalised,
// and resolved against each other for redirections.
#pragma once

#include <string>

namespace nomvex::http {

struct Url {
    bool secure = false; // https
    std::string host;    // lower case; an IPv6 literal without brackets
    int port = 0;        // always set, the scheme's default when absent
    std::string target;  // path and query, never empty, starts with "/"

    int defaultPort() const { return secure ? 443 : 80; }
    bool ipv6Literal() const { return host.find(':') != std::string::npos; }
    // host as written in Host and CONNECT: brackets for IPv6.
    std::string hostForHeader() const;
    // The Host header's value: the port only when it is not the default.
    std::string hostHeader() const;
    // host:port, as a CONNECT target and in messages.
    std::string authority() const;
    // The whole URL (scheme, Host header's authority, target).
    std::string absolute() const;
};

// Throws HttpError naming the URL when it is not an absolute http(s) URL.
Url parseUrl(const std::string& text);

// Resolves a Location value against the URL the answer came from.
Url resolveUrl(const Url& base, const std::string& reference);

} // namespace nomvex::http
