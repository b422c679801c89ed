// What the gateway received, kept for tests to read back: in memory (served
// as an XML document) and, when a folder is given, one file per request.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateway {

struct ReceivedRequest {
    std::string endpoint; // "transport" or "account"
    std::string method;
    std::string target; // path and query as received
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string fault; // the fault applied, empty when none
};

class Journal {
public:
    explicit Journal(std::optional<std::filesystem::path> folder = std::nullopt);

    void record(ReceivedRequest request);
    void clear();
    // <journal><request seq= endpoint= method= target= version= fault=>
    //   <header name="...">value</header>... <body size= encoding="text|base64">
    std::string render() const;

private:
    void write_file(std::size_t seq, const ReceivedRequest& request) const;

    std::optional<std::filesystem::path> folder_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::size_t total_ = 0; // numbering survives clear(), so files never collide
    std::vector<std::size_t> numbers_;
};

} // namespace gateway
