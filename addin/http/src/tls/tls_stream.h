// A TLS 1.2 client session over an open connection. OpenSSL works on memory
// buffers and this class moves the bytes, so every wait goes through the
// connection's own read time-out.
#pragma once

#include "../byte_stream.h"
#include "openssl_api.h"

#include <memory>
#include <string>

namespace nomvex::http {

class TlsStream : public ByteStream {
public:
    // Performs the handshake: SNI for a host name, the chain verified against
    // the system's roots, the certificate matched to host. Throws HttpError
    // naming peer with OpenSSL's text.
    TlsStream(const ossl::Api& api, ByteStream& transport, const std::string& host,
              const std::string& peer);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    size_t readSome(char* buffer, size_t capacity) override;
    void writeAll(std::string_view bytes) override;

    // Test seam: check the host name by hand, as with OpenSSL 1.0.0 and 1.0.1.
    static void forceOwnHostCheck(bool force);

private:
    void flushOutgoing();
    bool receiveIncoming(); // false when the peer closed
    [[noreturn]] void fail(const std::string& what, int result);

    const ossl::Api& api_;
    ByteStream& transport_;
    std::string peer_;
    struct ContextFree {
        const ossl::Api* api;
        void operator()(ossl::SSL_CTX* context) const { api->SSL_CTX_free(context); }
    };
    struct SessionFree {
        const ossl::Api* api;
        void operator()(ossl::SSL* ssl) const { api->SSL_free(ssl); }
    };
    std::unique_ptr<ossl::SSL_CTX, ContextFree> context_;
    std::unique_ptr<ossl::SSL, SessionFree> ssl_; // freed before its context
    ossl::BIO* incoming_ = nullptr;               // owned by ssl_
    ossl::BIO* outgoing_ = nullptr;               // owned by ssl_
    bool closed_ = false;
    bool sendingFailed_ = false; // the transport refused our bytes: read only
};

} // namespace nomvex::http
