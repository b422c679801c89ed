#include "scripted_server.h"

#include <stdexcept>

namespace nomvex::http::test {

using namespace std::chrono_literals;

std::string answer(const std::string& statusLine, const std::string& body,
                   const std::string& extraHeaders) {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           extraHeaders + "\r\n" + body;
}

ScriptedServer::ScriptedServer(std::vector<Reply> replies)
    : replies_(std::move(replies)), listener_(TestSocket::listenLoopback()) {
    if (!listener_) throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = listener_->port();
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    thread_.join();
}

std::string ScriptedServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

std::string ScriptedServer::readRequest(TestSocket& peer) {
    std::string data;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t wanted = std::string::npos;
    while (!stop_) {
        if (headEnd != std::string::npos && data.size() >= wanted) break;
        long got = peer.receive(buffer, sizeof buffer, 50ms);
        if (got == 0) break;
        if (got < 0) continue;
        data.append(buffer, static_cast<size_t>(got));
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t length = 0;
                std::string head = data.substr(0, headEnd);
                for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
                    auto at = head.find(name);
                    if (at != std::string::npos)
                        length = std::stoul(head.substr(at + std::string(name).size()));
                }
                wanted = headEnd + 4 + length;
            }
        }
    }
    return data;
}

void ScriptedServer::serve() {
    size_t next = 0;
    while (!stop_) {
        auto peer = listener_->accept(50ms);
        if (!peer) continue;
        ++connections_;
        const Reply& reply = replies_[std::min(next++, replies_.size() - 1)];
        std::string request = readRequest(*peer);
        {
            std::lock_guard guard(lock_);
            requests_.push_back(std::move(request));
        }
        auto until = std::chrono::steady_clock::now() + reply.delay;
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        peer->sendAll(reply.bytes);
        if (reply.holdOpen) {
            char buffer[256];
            while (!stop_ && peer->receive(buffer, sizeof buffer, 50ms) != 0) {
            }
        }
    }
}

} // namespace nomvex::http::test
