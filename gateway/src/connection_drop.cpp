#include "connection_drop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace gateway {
namespace {

struct Endpoint {
    std::string addr;
    int port = -1;
};

Endpoint endpoint_of(const sockaddr_storage& storage) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        return {text, ntohs(in.sin_port)};
    }
    if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        return {text, ntohs(in6.sin6_port)};
    }
    return {};
}

} // namespace

bool drop_connection(int local_port, const std::string& remote_addr, int remote_port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0') continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;

        sockaddr_storage peer{};
        socklen_t peer_size = sizeof peer;
        sockaddr_storage local{};
        socklen_t local_size = sizeof local;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_size) !=
                0 ||
            getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_size) !=
                0) {
            continue;
        }
        const Endpoint p = endpoint_of(peer);
        const bool local_matches = local_port <= 0 || endpoint_of(local).port == local_port;
        if (p.port == remote_port && p.addr == remote_addr && local_matches) {
            return shutdown(static_cast<int>(fd), SHUT_RDWR) == 0;
        }
    }
    return false;
}

} // namespace gateway
