// A helper program started by a test and stopped (by its own pid) with the object.
#pragma once

#include <string>
#include <vector>

namespace nomvex::http::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    int pid_ = -1;
};

// Waits until something accepts connections on 127.0.0.1:port.
bool waitForPort(int port, int milliseconds);
// A port that was free a moment ago.
int freePort();

} // namespace nomvex::http::test
