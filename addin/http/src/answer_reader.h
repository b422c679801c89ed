// Reads one HTTP answer from a connection: status line, headers and body
// (Content-Length, chunked, or up to the close), with bounded sizes.
#pragma once

#include "byte_stream.h"
#include "nomvex/http/exchange_limits.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nomvex::http {

// A malformed or cut-off answer. The client turns it into an HttpError
// naming the peer.
class AnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AnswerHead {
    std::string statusLine; // as received, without the line end
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of a header, by case-insensitive name.
    std::optional<std::string> header(std::string_view name) const;
    std::vector<std::string> headerValues(std::string_view name) const;
    // Whether the body ends by its framing (chunked or Content-Length), not
    // by the close, so the connection can carry another exchange.
    bool bodyEndIsMarked() const;
};

struct AnswerLimits {
    size_t lineBytes = 16 * 1024; // status line, header line, trailer line
    size_t headerBytes = 64 * 1024;
    size_t headerCount = 200;
    size_t chunkSizeLineBytes = 1024;
    size_t bodyBytes = defaultMaxBodyBytes; // refused before it is read, whatever the framing
};

class AnswerReader {
public:
    explicit AnswerReader(ByteSource& source, AnswerLimits limits = {});

    AnswerHead readHead();
    // The body of an answer to a request with a body-bearing method. A body
    // longer than limits.bodyBytes is refused as soon as that is known: a
    // Content-Length or a chunk size before any of it is read, a body up to
    // the close when it grows past the limit.
    std::string readBody(const AnswerHead& head);

private:
    std::string readLine(size_t limit, const char* what);
    bool fill();
    std::string readExactly(size_t count);
    std::string readChunked();
    std::string readToClose();
    [[noreturn]] void tooLarge() const;

    ByteSource& source_;
    AnswerLimits limits_;
    std::string buffer_;
    size_t position_ = 0;
    bool closed_ = false;
    size_t headerBytes_ = 0;
};

} // namespace nomvex::http
