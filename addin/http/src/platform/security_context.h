// The client side of a connection-bound proxy authentication (NTLM,
// Negotiate) through the system's security packages. Windows has them
// (SSPI); elsewhere these schemes are not offered.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace nomvex::http {

// A security package refused a step; what() is the system's text.
class SecurityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecurityContext {
public:
    virtual ~SecurityContext() = default;
    // The token to send next, from the server's last token (empty for the
    // first step). Throws SecurityError.
    virtual std::string step(const std::string& serverToken) = 0;
};

// Whether this system can answer NTLM and Negotiate challenges.
bool connectionBoundSchemesAvailable();

// package is "NTLM" or "Negotiate"; user may be "DOMAIN\user" or a UPN.
// targetHost names the proxy (Negotiate asks for the service HTTP/host).
// Throws SecurityError.
std::unique_ptr<SecurityContext> openSecurityContext(const std::string& package,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     const std::string& targetHost);

} // namespace nomvex::http
