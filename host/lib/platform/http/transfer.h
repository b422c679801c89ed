// One HTTP exchange on libcurl, as HTTPСоединение makes it: the request as the
// connection and the script describe it, the answer whatever its status, or
// the failure in the platform's words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bsl::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request body sent from a file as libcurl asks for it, never held whole;
// its length is known beforehand, so the request says it (Content-Length)
// as it would for bytes in memory.
struct BodyFile {
    std::shared_ptr<std::FILE> file; // open for reading, at its start
    uint64_t size = 0;
    std::string shownName; // as the script named it, for the failure
};

struct TransferRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    std::optional<BodyFile> bodyFile; // the body instead of `body`
    std::string user, password;       // the server's, Basic when a user is given
    long timeoutSeconds = 0;          // 0: none
    // TLS: the CA bundle the server is checked against (empty: the system's)
    // and an optional client certificate (PEM with its key).
    std::string caBundle;
    std::string clientCertificate;
    // "http://host:port", empty for none, with its own credentials.
    std::string proxy, proxyUser, proxyPassword;
    // The most bytes of answer body kept; a longer body ends the exchange
    // with AnswerTooLarge (the host's bound on what a script holds).
    size_t maxBody = std::numeric_limits<size_t>::max();
};

struct TransferResponse {
    long status = 0;
    Headers headers; // of the final answer, in the order received
    std::string body;
};

// A failed exchange: what() is the platform's text, "Ошибка работы с Интернет: ...".
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer body longer than TransferRequest::maxBody: the exchange stops
// there and nothing of the body is kept.
class AnswerTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body file could not be read to its end while it was sent (it shrank
// or failed); what() is the platform's text for an unreadable request file.
class BodyFileFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Ошибка открытия файла '<name>'": a request file that cannot be opened or
// read.
std::string unreadableFileText(const std::string& shownName);

// Throws TransferError when no answer came (refused, unresolved, TLS
// verification, time-out...). Statuses of 3xx to 5xx are answers: redirects
// are not followed.
TransferResponse perform(const TransferRequest& request);

// The text after "Ошибка работы с Интернет: " for a libcurl result code.
std::string failureText(int curlCode);

} // namespace bsl::http
