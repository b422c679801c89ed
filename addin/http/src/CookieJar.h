// Cookies kept in memory for the life of a client (RFC 6265: domain, path,
// secure and expiry rules; no persistence).
#pragma once

#include "Url.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nomvex::http {

using Clock = std::chrono::system_clock;

// RFC 6265, 5.1.1: the lenient cookie date format.
std::optional<Clock::time_point> parseCookieDate(std::string_view text);

class CookieJar {
public:
    // Takes one Set-Cookie header value received from url.
    void store(const Url& url, std::string_view setCookie, Clock::time_point now = Clock::now());
    // The Cookie header value for a request to url, empty when none match.
    std::string headerFor(const Url& url, Clock::time_point now = Clock::now()) const;
    size_t size() const { return cookies_.size(); }

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        std::optional<Clock::time_point> expires;
        bool hostOnly = true;
        bool secure = false;
        unsigned long long created = 0;
    };
    std::vector<Cookie> cookies_;
    unsigned long long sequence_ = 0;
};

} // namespace nomvex::http
