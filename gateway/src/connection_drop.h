// Cuts a connection off in the middle of its request, for the dropped-
// connection fault. The HTTP library hides its sockets, so the socket is
// found by its two endpoints among the process's descriptors.
#pragma once

#include <string>

namespace gateway {

// Shuts down both directions of the TCP connection between this process's
// local_port (any when not known, <= 0) and remote_addr:remote_port.
// Returns false when none matches.
bool drop_connection(int local_port, const std::string& remote_addr, int remote_port);

} // namespace gateway
