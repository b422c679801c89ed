// The add-in's HTTP(S) client: one POST per call, HTTP/1.0 on the wire,
// optional proxy (plain forwarding or a CONNECT tunnel), redirects, cookies
// and TLS 1.2 through an OpenSSL loaded at the first TLS connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace nomvex::http {

struct ProxySettings {
    std::string server; // empty: direct connections
    int port = 0;
    std::string user;
    std::string password;
    // Whether Basic may answer the proxy's 407 when it offers nothing
    // stronger. Credentials of any scheme go only in answer to a 407.
    bool basicAllowed = false;
};

// Every failure of an exchange. what() is the text the script shows:
// the status line as received for a refused status, otherwise a message
// naming what failed and where.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& message, int status = 0)
        : std::runtime_error(message), status_(status) {}
    // The answer's status code for a status failure, 0 for transport failures.
    int status() const noexcept { return status_; }

private:
    int status_;
};

// Whether a proxy's NTLM and Negotiate challenges can be answered here
// (through the system's security packages: Windows only).
bool proxyHandshakesAvailable();

// A whole exchange ends after this, however its peers trickle their bytes:
// three times the longest single wait.
inline constexpr std::chrono::milliseconds defaultExchangeTimeout{1800000};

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
    // more of the request, or to send more of its answer (600000 ms by default).
    void setReadTimeout(std::chrono::milliseconds timeout);
    // The longest a whole post may take, its redirections and proxy
    // challenges included (defaultExchangeTimeout unless set).
    void setExchangeTimeout(std::chrono::milliseconds timeout);
    // The largest answer body taken (16 MiB by default); a longer one is
    // refused before its bytes are held.
    void setMaxAnswerBytes(size_t bytes);
    // Where the OpenSSL libraries are looked for (Windows: libeay32.dll and
    // ssleay32.dll), UTF-8. Elsewhere the system's OpenSSL is used.
    void setOpenSslFolder(std::string folder);

    // POSTs body to url and returns the body of the completed exchange:
    // a 2xx answer, or a redirection that is not followed (empty body).
    // Throws HttpError for every failure.
    std::string post(const std::string& url, const std::string& body);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nomvex::http
