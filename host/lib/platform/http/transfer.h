// One HTTP exchange on libcurl, as HTTPСоединение makes it: the request as the
// connection and the script describe it, the answer whatever its status, or
// the failure in the platform's words.
#pragma once

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bsl::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct TransferRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    std::string user, password; // the server's, Basic when a user is given
    long timeoutSeconds = 0;    // 0: none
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

// Throws TransferError when no answer came (refused, unresolved, TLS
// verification, time-out...). Statuses of 3xx to 5xx are answers: redirects
// are not followed.
TransferResponse perform(const TransferRequest& request);

// The text after "Ошибка работы с Интернет: " for a libcurl result code.
std::string failureText(int curlCode);

} // namespace bsl::http
