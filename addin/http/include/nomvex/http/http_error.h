// The one exception of the HTTP(S) client. The lowest layer of the client:
// sockets, TLS, URLs and proxy authentication all throw it, so it depends on
// nothing of theirs.
#pragma once

#include <stdexcept>
#include <string>

namespace nomvex::http {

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

} // namespace nomvex::http
