#include "TcpConnection.h"

#include "NetMessages.h"
#include "nomvex/http/HttpClient.h"
#include "../platform/WindowsText.h"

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

TcpConnection::TcpConnection(const std::string& host, int port,
                             std::chrono::milliseconds readTimeout)
    : socket_(std::make_unique<Socket>()), peer_(messages::peerName(host, port)),
      readTimeout_(readTimeout) {
    startWinsock();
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
        if (::connect(candidate.handle, address->ai_addr, static_cast<int>(address->ai_addrlen)) ==
            0) {
            std::swap(socket_->handle, candidate.handle);
            return;
        }
        lastError = WSAGetLastError();
    }
    throw HttpError(messages::connectFailed(peer_, socketError(lastError)));
}

TcpConnection::~TcpConnection() = default;

size_t TcpConnection::readSome(char* buffer, size_t capacity) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_->handle, &readable);
    timeval wait{};
    wait.tv_sec = static_cast<long>(readTimeout_.count() / 1000);
    wait.tv_usec = static_cast<long>((readTimeout_.count() % 1000) * 1000);
    int ready = ::select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR)
        throw HttpError(messages::readFailed(peer_, socketError(WSAGetLastError())));
    if (ready == 0) throw HttpError(messages::readTimedOut(peer_, readTimeout_));
    int chunk = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    int got = ::recv(socket_->handle, buffer, chunk, 0);
    if (got == SOCKET_ERROR)
        throw HttpError(messages::readFailed(peer_, socketError(WSAGetLastError())));
    return static_cast<size_t>(got);
}

void TcpConnection::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        int chunk = bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes.size());
        int sent = ::send(socket_->handle, bytes.data(), chunk, 0);
        if (sent == SOCKET_ERROR)
            throw HttpError(messages::writeFailed(peer_, socketError(WSAGetLastError())));
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

} // namespace nomvex::http
