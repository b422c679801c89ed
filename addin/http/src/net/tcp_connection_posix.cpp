#include "tcp_connection.h"

#include "net_messages.h"
#include "nomvex/http/http_error.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace nomvex::http {

namespace {

std::string systemError(int code) {
    return std::strerror(code);
}

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

} // namespace

struct TcpConnection::Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

TcpConnection::TcpConnection(const std::string& host, int port, const Timeouts& timeouts)
    : socket_(std::make_unique<Socket>()), peer_(messages::peerName(host, port)),
      timeouts_(timeouts) {
    nextWait(timeouts_, peer_);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddressList addresses;
    const std::string service = std::to_string(port);
    int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head);
    if (status != 0)
        throw HttpError(messages::resolveFailed(
            peer_, status == EAI_SYSTEM ? systemError(errno) : gai_strerror(status)));

    int lastError = 0;
    for (addrinfo* address = addresses.head; address; address = address->ai_next) {
        Socket candidate;
        // Non-blocking, so that connecting and sending wait only as long as allowed.
        candidate.fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address->ai_protocol);
        if (candidate.fd < 0) {
            lastError = errno;
            continue;
        }
        // A request goes out as its head and then its body, and the answer is
        // awaited: without this the body's last piece could wait for the
        // peer's delayed acknowledgement of the head (some 40 ms). Where the
        // option is refused the exchange still works, only slower.
        const int noDelay = 1;
        ::setsockopt(candidate.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        if (::connect(candidate.fd, address->ai_addr, address->ai_addrlen) != 0) {
            if (errno != EINPROGRESS && errno != EINTR) {
                lastError = errno;
                continue;
            }
            const auto wait = nextWait(timeouts_, peer_);
            pollfd writable{candidate.fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&writable, 1, static_cast<int>(wait.count()));
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::connect, peer_);
            int error = 0;
            socklen_t length = sizeof error;
            if (ready < 0) {
                error = errno;
            } else if (::getsockopt(candidate.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
            if (error != 0) {
                lastError = error;
                continue;
            }
        }
        std::swap(socket_->fd, candidate.fd);
        return;
    }
    throw HttpError(messages::connectFailed(peer_, systemError(lastError)));
}

TcpConnection::~TcpConnection() = default;

size_t TcpConnection::readSome(char* buffer, size_t capacity) {
    while (true) {
        const auto wait = nextWait(timeouts_, peer_);
        pollfd waiting{socket_->fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(wait.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw HttpError(messages::readFailed(peer_, systemError(errno)));
        }
        if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::read, peer_);
        ssize_t got = ::recv(socket_->fd, buffer, capacity, 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw HttpError(messages::readFailed(peer_, systemError(errno)));
    }
}

void TcpConnection::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE || errno == ECONNRESET || errno == ECONNABORTED)
            throw SendInterrupted(messages::writeFailed(peer_, systemError(errno)));
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw HttpError(messages::writeFailed(peer_, systemError(errno)));
        // The peer reads no more for now: wait until it does, or time out.
        const auto wait = nextWait(timeouts_, peer_);
        pollfd writable{socket_->fd, POLLOUT, 0};
        int ready = ::poll(&writable, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
            throw HttpError(messages::writeFailed(peer_, systemError(errno)));
        if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::send, peer_);
    }
}

} // namespace nomvex::http
