// Authentication towards a proxy, only ever in answer to its 407: NTLM and
// Negotiate where the system's security packages offer them, Digest
// (RFC 7616/2617), Basic (RFC 7617) where allowed, strongest first.
#pragma once

#include "nomvex/http/proxy_settings.h"

#include <memory>

#include <map>
#include <string>
#include <vector>

namespace nomvex::http {

struct Challenge {
    std::string scheme;                        // lower case
    std::map<std::string, std::string> params; // names lower case
    std::string token;                         // a token68 instead of parameters
};

// Parses Proxy-Authenticate values; one value may hold several challenges.
std::vector<Challenge> parseChallenges(const std::vector<std::string>& values);

class SecurityContext;

class ProxyAuth {
public:
    ProxyAuth();
    ~ProxyAuth();

    // Forgets the scheme a previous proxy asked for.
    void reset();
    // The Proxy-Authorization value for a request, empty for none.
    std::string authorization(const ProxySettings& proxy, const std::string& method,
                              const std::string& uri);
    // Takes a 407's challenges. sameConnection tells whether the next request
    // goes over the connection that carried them, as a handshake of NTLM or
    // Negotiate needs. Throws HttpError naming the proxy when none of them can
    // be answered; the caller limits the number of tries.
    void challenged(const std::vector<std::string>& proxyAuthenticate, const ProxySettings& proxy,
                    const std::string& proxyPeer, const std::string& statusLine,
                    bool sameConnection = false);
    // Whether the scheme in use is bound to one connection (NTLM, Negotiate).
    bool connectionBound() const;

private:
    enum class Scheme { none, basic, digest, ntlm, negotiate };
    static std::string packageName(Scheme scheme);
    static std::string handshakeFailure(Scheme scheme, const std::string& proxyPeer,
                                        const std::string& reason);
    void startHandshake(Scheme scheme, const ProxySettings& proxy, const std::string& proxyPeer);
    // The next token from the server's (decoded) token, empty at the start.
    void takeHandshakeStep(const std::string& serverToken, const std::string& proxyPeer);

    Scheme scheme_ = Scheme::none;
    Challenge digest_;
    unsigned nonceCount_ = 0;
    std::unique_ptr<SecurityContext> handshake_;
    std::string handshakeToken_; // the next request's Proxy-Authorization
};

} // namespace nomvex::http
