#include "gateway.h"

#include "nomvex/http/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nomvex::test {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "METHOD target VERSION\r\nName: value\r\n...\r\n\r\nbody"
Received parse(const std::string& text) {
    Received received;
    const std::size_t end = text.find("\r\n\r\n");
    const std::string head = text.substr(0, end);
    received.body = end == std::string::npos ? std::string() : text.substr(end + 4);
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream requestLine(line);
    requestLine >> received.method >> received.target >> received.version;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ')
            ++value;
        received.headers[name] = line.substr(value);
    }
    return received;
}

} // namespace

Gateway::Gateway() {
    const char* fixture = std::getenv("NOMVEX_E2E_FIXTURE");
    if (!fixture || !*fixture) {
        ADD_FAILURE() << "NOMVEX_E2E_FIXTURE names no gateway fixture folder";
        return;
    }
    folder_ = hostPath(fixture);
    std::istringstream ports(readAll(folder_ / "ports.txt"));
    std::string line;
    while (std::getline(ports, line)) {
        if (line.rfind("transport=", 0) == 0) transport_ = line.substr(10);
        if (line.rfind("account=", 0) == 0) account_ = line.substr(8);
    }
    if (!ready()) ADD_FAILURE() << "no ports.txt in " << folder_.string();
}

std::string Gateway::https(const std::string& path) const {
    return "https://127.0.0.1:" + transport_ + path;
}

std::string Gateway::http(const std::string& path) const {
    return "http://127.0.0.1:" + account_ + path;
}

void Gateway::control(const std::string& commandAndQuery) const {
    // Plain http: the control requests need no TLS, hence no OpenSSL.
    http::HttpClient client;
    client.post(http("/_control/" + commandAndQuery), "");
}

void Gateway::reset() const {
    control("reset");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "journal", ignored))
        std::filesystem::remove(entry.path(), ignored);
}

std::vector<Received> Gateway::journal() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "journal"))
        files.push_back(entry.path());
    // The names begin with the gateway's six-digit sequence number.
    std::sort(files.begin(), files.end());
    std::vector<Received> received;
    for (const auto& file : files)
        received.push_back(parse(readAll(file)));
    return received;
}

} // namespace nomvex::test
