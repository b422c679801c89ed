#include "test_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace nomvex::http::test {

namespace {
void startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

bool waitReadable(SOCKET s, std::chrono::milliseconds wait) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval t{static_cast<long>(wait.count() / 1000),
              static_cast<long>(wait.count() % 1000 * 1000)};
    return ::select(0, &readable, nullptr, nullptr, &t) > 0;
}
} // namespace

struct TestSocket::Handle {
    SOCKET s = INVALID_SOCKET;
    ~Handle() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

TestSocket::TestSocket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TestSocket::~TestSocket() = default;

std::unique_ptr<TestSocket> TestSocket::listenLoopback(int port, int backlog) {
    startWinsock();
    auto handle = std::make_unique<Handle>();
    handle->s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (::bind(handle->s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(handle->s, backlog) != 0)
        return nullptr;
    return std::unique_ptr<TestSocket>(new TestSocket(std::move(handle)));
}

int TestSocket::port() const {
    sockaddr_in address{};
    int length = sizeof address;
    ::getsockname(handle_->s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::unique_ptr<TestSocket> TestSocket::accept(std::chrono::milliseconds wait) {
    if (!waitReadable(handle_->s, wait)) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->s = ::accept(handle_->s, nullptr, nullptr);
    if (handle->s == INVALID_SOCKET) return nullptr;
    return std::unique_ptr<TestSocket>(new TestSocket(std::move(handle)));
}

long TestSocket::receive(char* buffer, size_t capacity, std::chrono::milliseconds wait) {
    if (!waitReadable(handle_->s, wait)) return -1;
    return ::recv(handle_->s, buffer, static_cast<int>(capacity), 0);
}

bool TestSocket::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        int sent = ::send(handle_->s, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

} // namespace nomvex::http::test
