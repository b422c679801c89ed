// The texts of transport failures, shared by the platform implementations.
#pragma once

#include <chrono>
#include <string>

namespace nomvex::http::messages {

inline std::string peerName(const std::string& host, int port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}
inline std::string resolveFailed(const std::string& peer, const std::string& why) {
    return "Не удалось найти узел " + peer + ": " + why;
}
inline std::string connectFailed(const std::string& peer, const std::string& why) {
    return "Не удалось подключиться к " + peer + ": " + why;
}
inline std::string readFailed(const std::string& peer, const std::string& why) {
    return "Ошибка чтения ответа от " + peer + ": " + why;
}
inline std::string writeFailed(const std::string& peer, const std::string& why) {
    return "Ошибка отправки запроса на " + peer + ": " + why;
}
inline std::string readTimedOut(const std::string& peer, std::chrono::milliseconds timeout) {
    return "Истекло время ожидания ответа от " + peer + " (" + std::to_string(timeout.count()) +
           " мс)";
}
inline std::string connectTimedOut(const std::string& peer, std::chrono::milliseconds timeout) {
    return "Истекло время подключения к " + peer + " (" + std::to_string(timeout.count()) + " мс)";
}
inline std::string writeTimedOut(const std::string& peer, std::chrono::milliseconds timeout) {
    return "Истекло время отправки запроса на " + peer + " (" + std::to_string(timeout.count()) +
           " мс)";
}
inline std::string exchangeTimedOut(const std::string& peer, std::chrono::milliseconds timeout) {
    return "Обмен с " + peer + " не завершился за " + std::to_string(timeout.count()) + " мс";
}

} // namespace nomvex::http::messages
