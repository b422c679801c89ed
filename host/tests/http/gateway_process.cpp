#include "gateway_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bsl::http::test {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void makeTestCertificates(const fs::path& folder) {
    const std::string command =
        std::string("bash '") + MAKE_TEST_CA + "' '" + folder.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("make-test-ca.sh failed for " + folder.string());
}

GatewayProcess::GatewayProcess(const fs::path& certificate, const fs::path& key,
                               const fs::path& journal) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe for the gateway failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork for the gateway failed");
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(GATEWAY_PATH, GATEWAY_PATH, "--transport-port", "0", "--account-port", "0", "--cert",
              certificate.c_str(), "--key", key.c_str(), "--journal-dir", journal.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256];
    bool ready = false;
    while (lines && fgets(line, sizeof line, lines)) {
        std::string text(line);
        auto portOf = [&text] { return std::atoi(text.substr(text.rfind(':') + 1).c_str()); };
        if (text.rfind("transport ", 0) == 0) transport_ = portOf();
        if (text.rfind("account ", 0) == 0) account_ = portOf();
        if (text.rfind("ready", 0) == 0) {
            ready = true;
            break;
        }
    }
    // The gateway prints nothing after "ready": the pipe may close.
    if (lines) fclose(lines);
    if (!ready || transport_ == 0) {
        stop();
        throw std::runtime_error(std::string("the gateway did not start: ") + GATEWAY_PATH);
    }
}

GatewayProcess::~GatewayProcess() {
    stop();
}

void GatewayProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

int unusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

} // namespace bsl::http::test
