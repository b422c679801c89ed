// The two listeners on loopback: the transport endpoint over HTTPS and the
// account endpoint over plain HTTP, each also serving the control paths.
#pragma once

#include "faults.h"
#include "journal.h"
#include "operations.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace gateway {

struct TlsSettings {
    std::filesystem::path certificate; // PEM chain: server certificate first
    std::filesystem::path private_key;
    int min_version = 0; // OpenSSL protocol version constants, 0 for the library's default
    int max_version = 0;
};

class GatewayServer {
public:
    GatewayServer(Operations& operations, FaultBook& faults, Journal& journal,
                  const TlsSettings& tls);
    ~GatewayServer();
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    // Binds 127.0.0.1 (port 0 picks a free one) and serves in background
    // threads. Returns the bound ports; throws naming the port on failure.
    void start(int transport_port, int account_port);
    int transport_port() const { return transport_port_; }
    int account_port() const { return account_port_; }
    // Ends slow answers at once and stops both listeners.
    void stop();

private:
    void route(httplib::Server& server, Endpoint endpoint);
    void serve(Endpoint endpoint, const httplib::Request& req, httplib::Response& res);
    void control(const httplib::Request& req, httplib::Response& res);
    // Waits out a slow answer; false when the server stops meanwhile.
    bool wait(std::chrono::milliseconds delay);

    Operations& operations_;
    FaultBook& faults_;
    Journal& journal_;
    std::unique_ptr<httplib::Server> transport_;
    std::unique_ptr<httplib::Server> account_;
    std::thread transport_thread_;
    std::thread account_thread_;
    int transport_port_ = 0;
    int account_port_ = 0;
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
};

} // namespace gateway
