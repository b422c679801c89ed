#include "tcp_connection.h"

#include "net_messages.h"
#include "nomvex/http/http_error.h"
#include "../platform/windows_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace nomvex::http {

namespace {

// Winsock is started once for the process and stays up.
void startWinsock() {
    static const bool started = [] {
        WSADATA data;
        int status = WSAStartup(MAKEWORD(2, 2), &data);
        if (status != 0)
            throw HttpError("Не удалось запустить Winsock: " + windows::errorText(status));
        return true;
    }();
    (void)started;
}

std::string socketError(int code) {
    return windows::errorText(static_cast<DWORD>(code));
}

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

} // namespace

struct TcpConnection::Socket {
    SOCKET handle = INVALID_SOCKET;
    ~Socket() {
        if (handle != INVALID_SOCKET) closesocket(handle);
    }
};

namespace {

// Waits until the socket can be read (or written); the number of ready
// sockets, 0 on time-out, SOCKET_ERROR on failure. A failed connect shows
// in the exception set.
int waitFor(SOCKET socket, bool write, std::chrono::milliseconds wait) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval limit{};
    limit.tv_sec = static_cast<long>(wait.count() / 1000);
    limit.tv_usec = static_cast<long>((wait.count() % 1000) * 1000);
    return ::select(0, write ? nullptr : &ready, write ? &ready : nullptr,
                    write ? &failed : nullptr, &limit);
}

} // namespace

TcpConnection::TcpConnection(const std::string& host, int port, const Timeouts& timeouts)
    : socket_(std::make_unique<Socket>()), peer_(messages::peerName(host, port)),
      timeouts_(timeouts) {
    startWinsock();
    nextWait(timeouts_, peer_);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddressList addresses;
    const std::string service = std::to_string(port);
    int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head);
    if (status != 0) throw HttpError(messages::resolveFailed(peer_, socketError(status)));

    int lastError = 0;
    for (addrinfo* address = addresses.head; address; address = address->ai_next) {
        Socket candidate;
        candidate.handle = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (candidate.handle == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            continue;
        }
        // A request goes out as its head and then its body, and the answer is
        // awaited: without this the body's last piece could wait for the
        // peer's delayed acknowledgement of the head (some 200 ms on Windows).
        // Where the option is refused the exchange still works, only slower.
        const BOOL noDelay = TRUE;
        ::setsockopt(candidate.handle, IPPROTO_TCP, TCP_NODELAY,
                     reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        // Non-blocking, so that connecting and sending wait only as long as allowed.
        u_long nonBlocking = 1;
        if (ioctlsocket(candidate.handle, FIONBIO, &nonBlocking) != 0) {
            lastError = WSAGetLastError();
            continue;
        }
        if (::connect(candidate.handle, address->ai_addr, static_cast<int>(address->ai_addrlen)) !=
            0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                lastError = WSAGetLastError();
                continue;
            }
            const auto wait = nextWait(timeouts_, peer_);
            const int ready = waitFor(candidate.handle, true, wait);
            if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::connect, peer_);
            int error = 0;
            int length = sizeof error;
            if (ready == SOCKET_ERROR) {
                error = WSAGetLastError();
            } else if (::getsockopt(candidate.handle, SOL_SOCKET, SO_ERROR,
                                    reinterpret_cast<char*>(&error), &length) != 0) {
                error = WSAGetLastError();
            }
            if (error != 0) {
                lastError = error;
                continue;
            }
        }
        std::swap(socket_->handle, candidate.handle);
        return;
    }
    throw HttpError(messages::connectFailed(peer_, socketError(lastError)));
}

TcpConnection::~TcpConnection() = default;

size_t TcpConnection::readSome(char* buffer, size_t capacity) {
    while (true) {
        const auto wait = nextWait(timeouts_, peer_);
        const int ready = waitFor(socket_->handle, false, wait);
        if (ready == SOCKET_ERROR)
            throw HttpError(messages::readFailed(peer_, socketError(WSAGetLastError())));
        if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::read, peer_);
        int chunk = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
        int got = ::recv(socket_->handle, buffer, chunk, 0);
        if (got != SOCKET_ERROR) return static_cast<size_t>(got);
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            throw HttpError(messages::readFailed(peer_, socketError(WSAGetLastError())));
    }
}

void TcpConnection::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        int chunk = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes.size());
        int sent = ::send(socket_->handle, bytes.data(), chunk, 0);
        if (sent != SOCKET_ERROR) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        const int error = WSAGetLastError();
        if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN)
            throw SendInterrupted(messages::writeFailed(peer_, socketError(error)));
        if (error != WSAEWOULDBLOCK)
            throw HttpError(messages::writeFailed(peer_, socketError(error)));
        // The peer reads no more for now: wait until it does, or time out.
        const auto wait = nextWait(timeouts_, peer_);
        const int ready = waitFor(socket_->handle, true, wait);
        if (ready == SOCKET_ERROR)
            throw HttpError(messages::writeFailed(peer_, socketError(WSAGetLastError())));
        if (ready == 0) waitTimedOut(timeouts_, wait, WaitFor::send, peer_);
    }
}

} // namespace nomvex::http
