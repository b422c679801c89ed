// The HTTP(S) side of the member object, as the member object sees it.
//
// Each setting has one home. The member object keeps what the script sets
// (the proxy, following redirects) and what its module's place gives (the
// OpenSSL folder), and tells the transport once, when it changes; a new
// transport is told the member object's settings as it is handed over. The
// transport keeps what it was told for every later post and nothing is sent
// again per post. The time-outs are the HTTP client's own
// (nomvex/http/default_timeouts.h): the member object has none to set.
#pragma once

#include "platform/com.h"

#include <memory>
#include <string>
#include <string_view>

namespace nomvex {

// The proxy as the script sets it: the fields of the HTTP client's
// ProxySettings (nomvex/http/proxy_settings.h), under the same names, in the
// script's UTF-16.
struct ProxySettings {
    std::u16string server; // empty: direct connection
    int port = 0;
    std::u16string user;
    std::u16string password;
    // Whether Basic may answer the proxy's 407: a user name that is not blank.
    bool basicAllowed = false;
};

class Transport {
public:
    virtual ~Transport() = default;

    virtual void setProxy(const ProxySettings& proxy) = 0;
    virtual void setFollowRedirects(bool follow) = 0;
    virtual void setLibraryFolder(const std::u16string& folder) = 0; // where OpenSSL lies

    // POSTs the body to the URL and returns the body of the completed
    // exchange. Throws Failure, with the text the script will see, when the
    // exchange does not complete.
    virtual std::string post(const std::u16string& url, std::string_view body) = 0;
};

// The add-in's HTTP(S) client.
std::unique_ptr<Transport> makeHttpTransport();

} // namespace nomvex
