// The HTTP(S) side of the member object, as the member object sees it.
#pragma once

#include "platform/com.h"

#include <chrono>
#include <memory>
#include <string>

namespace nomvex {

struct ProxySettings {
    std::u16string server; // empty: direct connection
    LONG port = 0;
    std::u16string user;
    std::u16string password;
    bool basicAuthentication = false;
};

class Transport {
public:
    virtual ~Transport() = default;

    virtual void setProxy(const ProxySettings& proxy) = 0;
    virtual void setFollowRedirects(bool follow) = 0;
    virtual void setReadTimeout(std::chrono::milliseconds timeout) = 0;
    virtual void setLibraryFolder(const std::u16string& folder) = 0; // where OpenSSL lies

    // POSTs the body to the URL and returns the body of the completed
    // exchange. Throws Failure, with the text the script will see, when the
    // exchange does not complete.
    virtual std::string post(const std::u16string& url, const std::string& body) = 0;
};

// The add-in's HTTP(S) client.
std::unique_ptr<Transport> makeHttpTransport();

} // namespace nomvex
