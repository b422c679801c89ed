// A loopback server that answers each connection with scripted bytes and
// records the raw requests, so tests can check every byte sent and feed the
// client broken answers.
#pragma once

#include "test_socket.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nomvex::http::test {

struct Reply {
    std::string bytes;                  // sent after the request has been read
    bool holdOpen = false;              // then wait for the client to close
    std::chrono::milliseconds delay{0}; // before sending
};

class ScriptedServer {
public:
    // Serves one connection per reply, in order; later connections get the last reply.
    explicit ScriptedServer(std::vector<Reply> replies);
    ~ScriptedServer();

    int port() const { return port_; }
    std::string url(const std::string& target = "/") const;
    // The raw requests received so far (head and Content-Length body).
    std::vector<std::string> requests() const;
    size_t connections() const { return connections_; }

private:
    void serve();
    std::string readRequest(TestSocket& peer);

    std::vector<Reply> replies_;
    std::unique_ptr<TestSocket> listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> connections_{0};
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// An answer with a Content-Length body.
std::string answer(const std::string& statusLine, const std::string& body,
                   const std::string& extraHeaders = "");

} // namespace nomvex::http::test
