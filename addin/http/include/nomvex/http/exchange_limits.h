// What one exchange of the client may take, beside its time-outs
// (default_timeouts.h): the one place of these figures, for the client and
// its users.
#pragma once

#include <cstddef>

namespace nomvex::http {

// Redirections followed per post; after that the exchange completes with an
// empty body.
inline constexpr int redirectLimit = 15;

// Answers to a proxy's 407 per request; then the proxy's status line is the
// failure.
inline constexpr int proxyAuthTries = 3;

// The largest answer body taken unless set otherwise: well above the biggest
// answer the gateway gives (a delivery report of a 100,000-recipient
// mailing, about 3 MB), well below what a 32-bit 1C client can spare.
inline constexpr std::size_t defaultMaxBodyBytes = 16 * 1024 * 1024;

// How much of an answer one read off the connection asks for.
inline constexpr std::size_t readBlockBytes = 16 * 1024;

// How much of a request one TLS record carries (TLS's own maximum), so the
// encrypted copy waiting to be sent stays small.
inline constexpr std::size_t tlsRecordBytes = 16 * 1024;

} // namespace nomvex::http
