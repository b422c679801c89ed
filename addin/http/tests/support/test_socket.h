// Loopback sockets for the tests' own servers (one implementation per platform).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace nomvex::http::test {

class TestSocket {
public:
    ~TestSocket();
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    // A listening socket on 127.0.0.1 and a free port; backlog connections
    // at most wait to be accepted.
    static std::unique_ptr<TestSocket> listenLoopback(int port = 0, int backlog = 16);
    int port() const;
    // Null when nobody connected within the wait.
    std::unique_ptr<TestSocket> accept(std::chrono::milliseconds wait);
    // 0 on close, -1 when nothing arrived within the wait or on error.
    long receive(char* buffer, size_t capacity, std::chrono::milliseconds wait);
    bool sendAll(std::string_view bytes);

private:
    struct Handle;
    explicit TestSocket(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace nomvex::http::test
