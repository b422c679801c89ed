// The time-outs of one exchange: every single wait on a connection
// (connecting, sending, reading) ends after perWait, and the whole exchange
// (every connection of one post, redirections and proxy challenges
// included) ends at `end`, so a peer that dribbles bytes cannot hold the
// client forever. Shared by the platforms' connections.
#pragma once

#include "net_messages.h"
#include "nomvex/http/default_timeouts.h"
#include "nomvex/http/http_error.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace nomvex::http {

struct Timeouts {
    std::chrono::milliseconds perWait = defaultReadTimeout;
    std::chrono::milliseconds whole = defaultExchangeTimeout;
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();

    static Timeouts startingNow(std::chrono::milliseconds perWait,
                                std::chrono::milliseconds whole) {
        return {perWait, whole, std::chrono::steady_clock::now() + whole};
    }
};

enum class WaitFor { connect, send, read };

// The longest the next wait may take. Throws HttpError once the exchange's
// time is up.
inline std::chrono::milliseconds nextWait(const Timeouts& timeouts, const std::string& peer) {
    using namespace std::chrono;
    const auto left = timeouts.end - steady_clock::now();
    if (left <= steady_clock::duration::zero())
        throw HttpError(messages::exchangeTimedOut(peer, timeouts.whole));
    // Rounded up, so a wait never ends before the exchange's time is up.
    return std::min(timeouts.perWait, ceil<milliseconds>(left));
}

// The failure of a wait of `waited` that ran out: the exchange's time-out
// when that cut the wait short, else the per-wait one of what was awaited.
[[noreturn]] inline void waitTimedOut(const Timeouts& timeouts, std::chrono::milliseconds waited,
                                      WaitFor what, const std::string& peer) {
    if (waited < timeouts.perWait)
        throw HttpError(messages::exchangeTimedOut(peer, timeouts.whole));
    switch (what) {
    case WaitFor::connect:
        throw HttpError(messages::connectTimedOut(peer, timeouts.perWait));
    case WaitFor::send:
        throw HttpError(messages::writeTimedOut(peer, timeouts.perWait));
    case WaitFor::read:
        break;
    }
    throw HttpError(messages::readTimedOut(peer, timeouts.perWait));
}

} // namespace nomvex::http
