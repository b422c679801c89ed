// The gateway simulator that the ctest fixture started for these tests: where
// it listens, its scripted faults, and what it received (its journal folder).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace nomvex::test {

// One request as the gateway wrote it to its journal folder.
struct Received {
    std::string method, target, version;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    bool has(const std::string& header) const { return headers.count(header) != 0; }
};

class Gateway {
public:
    // Reads the fixture folder named by NOMVEX_E2E_FIXTURE; fails the test
    // (ADD_FAILURE) when it is missing.
    Gateway();
    bool ready() const { return !transport_.empty(); }

    // https://127.0.0.1:<transport port><path>
    std::string https(const std::string& path) const;
    // http://127.0.0.1:<account port><path>
    std::string http(const std::string& path) const;
    // The folder of the fixture as this process sees it.
    std::filesystem::path folder() const { return folder_; }

    // A control request (POST /_control/<command>) on the account endpoint.
    void control(const std::string& commandAndQuery) const;
    // Forgets faults, journal entries and state changes of earlier tests.
    void reset() const;
    // Everything received since the last reset, in arrival order.
    std::vector<Received> journal() const;

private:
    std::filesystem::path folder_;
    std::string transport_, account_;
};

// A path of the Linux host as this process opens it (wine shows the host's
// root as drive Z:).
std::filesystem::path hostPath(const std::string& unixPath);

} // namespace nomvex::test
