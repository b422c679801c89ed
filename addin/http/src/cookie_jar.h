// Cookies kept in memory for the life of a client (RFC 6265: domain, path,
// secure and expiry rules; no persistence), with RFC 6265's minimum limits
// as its maximums: 4096 bytes a cookie, 50 a domain, 3000 in all.
#pragma once

#include "url.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nomvex::http {

using Clock = std::chrono::system_clock;

// RFC 6265, 5.1.1: the lenient cookie date format. A date past what the
// clock can hold (year 2262 and later on 64-bit nanoseconds) is taken as
// the clock's last moment.
std::optional<Clock::time_point> parseCookieDate(std::string_view text);

// Whether a domain is one under which anybody may register names ("ru",
// "co.uk"): a cookie may not be set for all of it. Every top-level domain,
// and a short built-in list of the second-level ones that matter here.
bool isPublicSuffix(std::string_view domain);

struct CookieLimits {
    size_t bytesPerCookie = 4096; // name and value
    size_t perDomain = 50;
    size_t total = 3000;
};

class CookieJar {
public:
    explicit CookieJar(CookieLimits limits = {}) : limits_(limits) {}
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
    void evictOverLimits(Clock::time_point now, const std::string& domain);

    CookieLimits limits_;
    std::vector<Cookie> cookies_;
    unsigned long long sequence_ = 0;
};

} // namespace nomvex::http
