// A TCP connection to a named host, every wait on it (connecting, sending,
// reading) bounded by the exchange's time-outs. The platform's sockets live
// behind this class (one source file each).
#pragma once

#include "../byte_stream.h"
#include "timeouts.h"
#include "nomvex/http/http_error.h"

#include <chrono>
#include <memory>
#include <string>

namespace nomvex::http {

// Sending failed because the peer closed or reset the connection: what it
// sent before that may still be there to read.
class SendInterrupted : public HttpError {
public:
    using HttpError::HttpError;
};

class TcpConnection : public ByteStream {
public:
    // Resolves host (a name or an IP literal without brackets) and connects
    // to the first address that accepts. Name resolution itself is bounded
    // only by the system resolver's own time-outs.
    TcpConnection(const std::string& host, int port, const Timeouts& timeouts);
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    size_t readSome(char* buffer, size_t capacity) override;
    void writeAll(std::string_view bytes) override;

    // "host:port", for messages.
    const std::string& peer() const { return peer_; }

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
    std::string peer_;
    Timeouts timeouts_;
};

} // namespace nomvex::http
