// A TCP connection to a named host, with a bounded wait for each read.
// The platform's sockets live behind this class (one source file each).
#pragma once

#include "../ByteStream.h"

#include <chrono>
#include <memory>
#include <string>

namespace nomvex::http {

class TcpConnection : public ByteStream {
public:
    // Resolves host (a name or an IP literal without brackets) and connects
    // to the first address that accepts, with the system's connect time-out.
    TcpConnection(const std::string& host, int port, std::chrono::milliseconds readTimeout);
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
    std::chrono::milliseconds readTimeout_;
};

} // namespace nomvex::http
