#include "TcpConnection.h"

#include "NetMessages.h"
#include "nomvex/http/HttpClient.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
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

TcpConnection::TcpConnection(const std::string& host, int port,
                             std::chrono::milliseconds readTimeout)
    : socket_(std::make_unique<Socket>()), peer_(messages::peerName(host, port)),
      readTimeout_(readTimeout) {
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
        candidate.fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (candidate.fd < 0) {
            lastError = errno;
            continue;
        }
        int result;
        do {
            result = ::connect(candidate.fd, address->ai_addr, address->ai_addrlen);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            std::swap(socket_->fd, candidate.fd);
            return;
        }
        lastError = errno;
    }
    throw HttpError(messages::connectFailed(peer_, systemError(lastError)));
}

TcpConnection::~TcpConnection() = default;

size_t TcpConnection::readSome(char* buffer, size_t capacity) {
    while (true) {
        pollfd waiting{socket_->fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(readTimeout_.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw HttpError(messages::readFailed(peer_, systemError(errno)));
        }
        if (ready == 0) throw HttpError(messages::readTimedOut(peer_, readTimeout_));
        ssize_t got = ::recv(socket_->fd, buffer, capacity, 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno == EINTR || errno == EAGAIN) continue;
        throw HttpError(messages::readFailed(peer_, systemError(errno)));
    }
}

void TcpConnection::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            throw HttpError(messages::writeFailed(peer_, systemError(errno)));
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

} // namespace nomvex::http
