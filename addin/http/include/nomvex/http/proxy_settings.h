// How the client reaches the proxy, if any: what the client keeps and what
// the proxy authentication reads, with nothing of either.
#pragma once

#include <string>

namespace nomvex::http {

struct ProxySettings {
    std::string server; // empty: direct connections
    int port = 0;
    std::string user;
    std::string password;
    // Whether Basic may answer the proxy's 407 when it offers nothing
    // stronger. Credentials of any scheme go only in answer to a 407.
    bool basicAllowed = false;
};

} // namespace nomvex::http
