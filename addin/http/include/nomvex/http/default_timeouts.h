// The client's time-outs unless set otherwise: the one place of these
// figures, for the client, its connections' waits and its users.
#pragma once

#include <chrono>

namespace nomvex::http {

// The longest single wait on a connection: for it to connect, to take more
// of the request, or to send more of its answer.
inline constexpr std::chrono::milliseconds defaultReadTimeout{600000};

// A whole exchange ends after this, however its peers trickle their bytes:
// three times the longest single wait.
inline constexpr std::chrono::milliseconds defaultExchangeTimeout = 3 * defaultReadTimeout;

} // namespace nomvex::http
