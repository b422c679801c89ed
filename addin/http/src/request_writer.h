// The bytes of the requests the client sends: the POST (or the GET that a
// 303 turns it into) and the CONNECT that opens a tunnel through a proxy.
#pragma once

#include "url.h"

#include <cstddef>
#include <string>

namespace nomvex::http {

inline constexpr const char* acceptValue =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr const char* userAgentValue = "Mozilla/3.0 (compatible; Indy Library)";

struct RequestOptions {
    bool throughProxy = false;      // a plain http URL sent to the proxy
    std::string proxyAuthorization; // full header value, empty for none
    std::string cookie;             // Cookie header value, empty for none
};

// method "POST" carries body and Content-Length; "GET" carries neither.
// The request line and headers alone: the body follows them as it is, so a
// large mailing is never copied into one more buffer.
std::string buildRequestHead(const std::string& method, const Url& url, std::size_t bodySize,
                             const RequestOptions& options);

std::string buildRequest(const std::string& method, const Url& url, const std::string& body,
                         const RequestOptions& options);

std::string buildConnect(const Url& url, const std::string& proxyAuthorization);

} // namespace nomvex::http
