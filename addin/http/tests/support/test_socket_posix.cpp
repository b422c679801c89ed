#include "test_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nomvex::http::test {

struct TestSocket::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

TestSocket::TestSocket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TestSocket::~TestSocket() = default;

namespace {
bool waitReadable(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}
} // namespace

std::unique_ptr<TestSocket> TestSocket::listenLoopback(int port, int backlog) {
    auto handle = std::make_unique<Handle>();
    handle->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(handle->fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(handle->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(handle->fd, backlog) != 0)
        return nullptr;
    return std::unique_ptr<TestSocket>(new TestSocket(std::move(handle)));
}

int TestSocket::port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(handle_->fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

std::unique_ptr<TestSocket> TestSocket::accept(std::chrono::milliseconds wait) {
    if (!waitReadable(handle_->fd, wait)) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->fd = ::accept(handle_->fd, nullptr, nullptr);
    if (handle->fd < 0) return nullptr;
    return std::unique_ptr<TestSocket>(new TestSocket(std::move(handle)));
}

long TestSocket::receive(char* buffer, size_t capacity, std::chrono::milliseconds wait) {
    if (!waitReadable(handle_->fd, wait)) return -1;
    return static_cast<long>(::recv(handle_->fd, buffer, capacity, 0));
}

bool TestSocket::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(handle_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

} // namespace nomvex::http::test
