// A cpp-httplib TLS server on 127.0.0.1 that records what it was sent.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nomvex::http::test {

struct Seen {
    std::string method, version, host, connection, contentType, sni, body;
};

// Serves POST /send.xml for the life of the object; maxVersion limits the
// protocol versions it accepts (0: OpenSSL's defaults).
class TlsServer {
public:
    TlsServer(const std::string& certificate, const std::string& key, long maxVersion = 0)
        : server_([=](SSL_CTX& context) {
              if (SSL_CTX_use_certificate_chain_file(&context, certificate.c_str()) != 1 ||
                  SSL_CTX_use_PrivateKey_file(&context, key.c_str(), SSL_FILETYPE_PEM) != 1)
                  return false;
              if (maxVersion) {
                  SSL_CTX_set_security_level(&context, 0);
                  SSL_CTX_set_cipher_list(&context, "DEFAULT@SECLEVEL=0");
                  SSL_CTX_set_min_proto_version(&context, TLS1_VERSION);
                  SSL_CTX_set_max_proto_version(&context, maxVersion);
              }
              return true;
          }) {
        server_.Post(
            "/send.xml", [this](const httplib::Request& request, httplib::Response& response) {
                Seen seen;
                seen.method = request.method;
                seen.version = request.version;
                seen.host = request.get_header_value("Host");
                seen.connection = request.get_header_value("Connection");
                seen.contentType = request.get_header_value("Content-Type");
                if (const char* name = SSL_get_servername(request.ssl, TLSEXT_NAMETYPE_host_name))
                    seen.sni = name;
                seen.body = request.body;
                {
                    std::lock_guard guard(lock_);
                    seen_.push_back(seen);
                }
                response.set_content("<data><code>1</code></data>", "text/xml");
            });
        // POST /moved?code=302&to=<url>: a redirection to any place.
        server_.Post("/moved", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.get_param_value("code"));
            response.set_header("Location", request.get_param_value("to"));
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TlsServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<Seen> seen() const {
        std::lock_guard guard(lock_);
        return seen_;
    }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

} // namespace nomvex::http::test
