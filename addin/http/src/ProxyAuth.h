// Authentication towards a proxy: Basic sent up front when configured, and
// answers to 407 challenges with Basic or Digest (RFC 7617, RFC 7616/2617).
#pragma once

#include "nomvex/http/HttpClient.h"

#include <map>
#include <string>
#include <vector>

namespace nomvex::http {

struct Challenge {
    std::string scheme;                        // lower case
    std::map<std::string, std::string> params; // names lower case
};

// Parses Proxy-Authenticate values; one value may hold several challenges.
std::vector<Challenge> parseChallenges(const std::vector<std::string>& values);

class ProxyAuth {
public:
    // Forgets the scheme a previous proxy asked for.
    void reset();
    // The Proxy-Authorization value for a request, empty for none.
    std::string authorization(const ProxySettings& proxy, const std::string& method,
                              const std::string& uri);
    // Takes a 407's challenges. Throws HttpError naming the proxy when none of
    // them can be answered; the caller limits the number of tries.
    void challenged(const std::vector<std::string>& proxyAuthenticate, const ProxySettings& proxy,
                    const std::string& proxyPeer, const std::string& statusLine);

private:
    enum class Scheme { none, basic, digest };
    Scheme scheme_ = Scheme::none;
    Challenge digest_;
    unsigned nonceCount_ = 0;
};

} // namespace nomvex::http
