// Scripted misbehaviour for tests: what the gateway does instead of (or
// besides) answering, armed per path by a control request or asked for by
// requesting one of the fixed fault paths.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateway {

struct Fault {
    enum class Kind {
        answer,   // the normal answer (with the delay and headers below)
        status,   // this status, optional Location, a short text body
        body,     // status 200 with this body verbatim (non-XML or empty)
        drop,     // close the connection without a byte of answer
        truncate, // send the headers and half the body, then close
    };
    Kind kind = Kind::answer;
    int status = 200;
    std::string location;
    std::string body;
    std::chrono::milliseconds delay{0};
    std::vector<std::pair<std::string, std::string>> headers;
    int times = 0; // requests it applies to; 0 until cleared

    std::string describe() const;
};

// Builds a fault from its name and parameters, as in
//   kind=redirect status=303 location=/balance.xml times=1
// Names: answer, status, redirect, not-xml, empty, slow, drop, truncate, and
// the shorthands 500, 302, 303. Parameters: status, location, body, delay_ms,
// header ("Name: value", repeatable), times. Throws std::invalid_argument.
Fault make_fault(const std::string& kind, const std::multimap<std::string, std::string>& params);

class FaultBook {
public:
    // path "*" applies to every path without a fault of its own.
    void arm(const std::string& path, Fault fault);
    void clear();
    std::optional<Fault> take(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, Fault> armed_;
};

} // namespace gateway
