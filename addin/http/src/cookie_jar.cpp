#include "cookie_jar.h"

#include "text_util.h"

#include <algorithm>

namespace nomvex::http {

namespace {

bool isIpAddress(const std::string& host) {
    if (host.find(':') != std::string::npos) return true;
    return !host.empty() &&
           std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// RFC 6265, 5.1.3.
bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return !isIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265, 5.1.4.
std::string defaultPath(const Url& url) {
    std::string path = url.target.substr(0, url.target.find('?'));
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool isDelimiter(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// Leading digits of a token: between min and max of them.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits) {
    size_t count = 0;
    int value = 0;
    while (count < token.size() && isDigit(token[count])) {
        if (count == maxDigits) return std::nullopt;
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < minDigits) return std::nullopt;
    return value;
}

struct TimeOfDay {
    int hour, minute, second;
};

// hms-time = time-field ":" time-field ":" time-field, time-field = 1*2DIGIT
std::optional<TimeOfDay> parseTime(std::string_view token) {
    int fields[3] = {};
    size_t at = 0;
    for (int f = 0; f < 3; ++f) {
        if (f > 0) {
            if (at >= token.size() || token[at] != ':') return std::nullopt;
            ++at;
        }
        size_t digits = 0;
        while (at < token.size() && isDigit(token[at]) && digits < 2) {
            fields[f] = fields[f] * 10 + (token[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || (at < token.size() && isDigit(token[at]))) return std::nullopt;
    }
    return TimeOfDay{fields[0], fields[1], fields[2]};
}

} // namespace

std::optional<Clock::time_point> parseCookieDate(std::string_view text) {
    std::optional<int> hour, minute, second, day, month, year;
    static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !isDelimiter(text[i]))
            ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.empty()) continue;
        if (!hour) {
            if (auto time = parseTime(token)) {
                hour = time->hour;
                minute = time->minute;
                second = time->second;
                continue;
            }
        }
        if (!day) {
            auto d = leadingNumber(token, 1, 2);
            if (d && (token.size() <= 2 || !isDigit(token[2]))) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            std::string prefix = toLower(token.substr(0, 3));
            auto found = std::find(std::begin(months), std::end(months), prefix);
            if (found != std::end(months)) {
                month = static_cast<int>(found - std::begin(months)) + 1;
                continue;
            }
        }
        if (!year) {
            auto y = leadingNumber(token, 2, 4);
            if (y) {
                year = y;
                continue;
            }
        }
    }
    if (!hour || !day || !month || !year) return std::nullopt;
    int y = *year;
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(*month)},
                        std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) return std::nullopt;
    // In seconds, which hold any four-digit year; the clock's own unit may not.
    const sys_seconds moment = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
    if (moment >= floor<seconds>(Clock::time_point::max())) return Clock::time_point::max();
    return time_point_cast<Clock::duration>(moment);
}

bool isPublicSuffix(std::string_view domain) {
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
    if (domain.find('.') == std::string_view::npos) return true; // a top-level domain
    static constexpr std::string_view secondLevel[] = {
        "co.uk",  "org.uk", "me.uk",  "ac.uk",   "gov.uk", "net.uk", "ltd.uk", "plc.uk",
        "com.ru", "net.ru", "org.ru", "pp.ru",   "msk.ru", "spb.ru", "msk.su", "spb.su",
        "com.ua", "net.ua", "org.ua", "kiev.ua", "com.kz", "org.kz", "com.by", "net.by",
        "com.au", "net.au", "org.au", "co.jp",   "ne.jp",  "or.jp",  "com.cn", "net.cn",
        "org.cn", "com.tr", "com.br", "co.in",   "co.za",  "co.nz",  "co.il",  "com.pl"};
    const std::string lower = toLower(domain);
    return std::find(std::begin(secondLevel), std::end(secondLevel), lower) !=
           std::end(secondLevel);
}

void CookieJar::store(const Url& url, std::string_view setCookie, Clock::time_point now) {
    std::string_view pair = setCookie.substr(0, setCookie.find(';'));
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return;
    Cookie cookie;
    cookie.name = std::string(trimmed(pair.substr(0, equals)));
    cookie.value = std::string(trimmed(pair.substr(equals + 1)));
    if (cookie.name.empty() || hasControl(cookie.name) || hasControl(cookie.value)) return;

    std::optional<Clock::time_point> expires;
    std::optional<long long> maxAge;
    std::string domain;
    std::string path;
    std::string_view attributes =
        setCookie.size() > pair.size() ? setCookie.substr(pair.size() + 1) : std::string_view();
    while (!attributes.empty()) {
        auto semicolon = attributes.find(';');
        std::string_view attribute = attributes.substr(0, semicolon);
        attributes = semicolon == std::string_view::npos ? std::string_view()
                                                         : attributes.substr(semicolon + 1);
        auto eq = attribute.find('=');
        std::string name = toLower(trimmed(attribute.substr(0, eq)));
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : trimmed(attribute.substr(eq + 1));
        if (name == "expires") {
            if (auto date = parseCookieDate(value)) expires = date;
        } else if (name == "max-age") {
            std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
            if (!digits.empty() && digits.size() <= 12 &&
                std::all_of(digits.begin(), digits.end(), isDigit))
                maxAge = std::stoll(std::string(value));
        } else if (name == "domain") {
            std::string_view d = value.starts_with('.') ? value.substr(1) : value;
            if (!d.empty()) domain = toLower(d);
        } else if (name == "path") {
            path = value.starts_with('/') ? std::string(value) : std::string();
        } else if (name == "secure") {
            cookie.secure = true;
        }
    }

    if (cookie.name.size() + cookie.value.size() > limits_.bytesPerCookie) return;
    if (maxAge) {
        using namespace std::chrono;
        // Clamped where the clock ends: a product past it would overflow.
        const auto left = duration_cast<seconds>(Clock::time_point::max() - now);
        cookie.expires = *maxAge <= 0               ? Clock::time_point::min()
                         : seconds(*maxAge) >= left ? Clock::time_point::max()
                                                    : now + seconds(*maxAge);
    } else {
        cookie.expires = expires;
    }

    if (!domain.empty() && isPublicSuffix(domain)) {
        // RFC 6265, 5.3, step 5: for the suffix itself a host-only cookie,
        // for any name under it nothing.
        if (domain != url.host) return;
        domain.clear();
    }
    if (domain.empty()) {
        cookie.domain = url.host;
    } else {
        if (!domainMatches(url.host, domain)) return;
        cookie.domain = domain;
        cookie.hostOnly = false;
    }
    cookie.path = path.empty() ? defaultPath(url) : path;

    // Plain http may neither set a Secure cookie nor replace or shadow one
    // (RFC 6265bis, 5.7, steps 14 and 16).
    if (!url.secure) {
        if (cookie.secure) return;
        const bool shadowsSecure =
            std::any_of(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
                return c.secure && c.name == cookie.name &&
                       (domainMatches(c.domain, cookie.domain) ||
                        domainMatches(cookie.domain, c.domain)) &&
                       pathMatches(cookie.path, c.path);
            });
        if (shadowsSecure) return;
    }

    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    cookie.created = same != cookies_.end() ? same->created : ++sequence_;
    if (same != cookies_.end()) cookies_.erase(same);
    if (cookie.expires && *cookie.expires <= now) return;
    const std::string stored = cookie.domain;
    cookies_.push_back(std::move(cookie));
    evictOverLimits(now, stored);
}

// Expired cookies go first; then the oldest of the domain over its limit,
// then the oldest of all over the total (RFC 6265, 5.3, step 12).
void CookieJar::evictOverLimits(Clock::time_point now, const std::string& domain) {
    std::erase_if(cookies_, [&](const Cookie& c) { return c.expires && *c.expires <= now; });
    auto evictOldest = [&](auto inScope) {
        auto oldest = cookies_.end();
        for (auto it = cookies_.begin(); it != cookies_.end(); ++it)
            if (inScope(*it) && (oldest == cookies_.end() || it->created < oldest->created))
                oldest = it;
        if (oldest != cookies_.end()) cookies_.erase(oldest);
    };
    auto ofDomain = [&](const Cookie& c) { return c.domain == domain; };
    while (static_cast<size_t>(std::count_if(cookies_.begin(), cookies_.end(), ofDomain)) >
           limits_.perDomain)
        evictOldest(ofDomain);
    while (cookies_.size() > limits_.total)
        evictOldest([](const Cookie&) { return true; });
}

std::string CookieJar::headerFor(const Url& url, Clock::time_point now) const {
    std::string requestPath = url.target.substr(0, url.target.find('?'));
    std::vector<const Cookie*> matching;
    for (const auto& cookie : cookies_) {
        if (cookie.expires && *cookie.expires <= now) continue;
        bool hostOk =
            cookie.hostOnly ? url.host == cookie.domain : domainMatches(url.host, cookie.domain);
        if (!hostOk || !pathMatches(requestPath, cookie.path)) continue;
        if (cookie.secure && !url.secure) continue;
        matching.push_back(&cookie);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) header += "; ";
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

} // namespace nomvex::http
