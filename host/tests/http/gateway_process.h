// The gateway simulator started by a test on free loopback ports and stopped
// (by its own pid) with the object, and the test certificates it serves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bsl::http::test {

// A folder of its own under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// scripts/make-test-ca.sh into `folder`: ca.pem, server.pem (127.0.0.1 and
// localhost), wrong-host.pem (another name), other-ca.pem, untrusted.pem...
void makeTestCertificates(const std::filesystem::path& folder);

class GatewayProcess {
public:
    // Serves HTTPS with `certificate`/`key`; the request journal goes to `journal`.
    GatewayProcess(const std::filesystem::path& certificate, const std::filesystem::path& key,
                   const std::filesystem::path& journal);
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    int transportPort() const { return transport_; }
    int accountPort() const { return account_; }

private:
    void stop();
    int pid_ = -1;
    int transport_ = 0, account_ = 0;
};

// A loopback port that nothing listened on a moment ago.
int unusedPort();

} // namespace bsl::http::test
