// The add-in's HTTP(S) client: one POST per call, HTTP/1.0 on the wire,
// optional proxy (plain forwarding or a CONNECT tunnel), redirects, cookies
// and TLS 1.2 through an OpenSSL loaded at the first TLS connection.
#pragma once

#include "nomvex/http/default_timeouts.h"
#include "nomvex/http/exchange_limits.h"
#include "nomvex/http/http_error.h"
#include "nomvex/http/proxy_settings.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace nomvex::http {

// Whether a proxy's NTLM and Negotiate challenges can be answered here
// (through the system's security packages: Windows only).
bool proxyHandshakesAvailable();

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A change of server or port forgets what the previous proxy asked for.
    void setProxy(const ProxySettings& proxy);
    void setFollowRedirects(bool follow);
    bool followRedirects() const;
    // The longest single wait on a connection: for it to connect, to take
    // more of the request, or to send more of its answer (defaultReadTimeout
    // unless set).
    void setReadTimeout(std::chrono::milliseconds timeout);
    // The longest a whole post may take, its redirections and proxy
    // challenges included (defaultExchangeTimeout unless set).
    void setExchangeTimeout(std::chrono::milliseconds timeout);
    // The largest answer body taken (defaultMaxBodyBytes unless set); a
    // longer one is refused before its bytes are held.
    void setMaxAnswerBytes(size_t bytes);
    // Where the OpenSSL libraries are looked for (Windows: libeay32.dll and
    // ssleay32.dll), UTF-8. Elsewhere the system's OpenSSL is used.
    void setOpenSslFolder(std::string folder);

    // POSTs body to url and returns the body of the completed exchange:
    // a 2xx answer, or a redirection that is not followed (empty body).
    // Throws HttpError for every failure.
    std::string post(const std::string& url, std::string_view body);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nomvex::http
