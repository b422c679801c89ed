#include "url.h"

#include "nomvex/http/http_error.h"
#include "text_util.h"

#include <charconv>

namespace nomvex::http {

namespace {

// The URL as a message may show it: a password in its user part is never
// repeated (the client does not use it either).
std::string withoutPassword(const std::string& text) {
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const auto start = scheme + 3;
    const auto end = text.find_first_of("/?#", start);
    const auto at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) return text;
    const auto colon = text.find(':', start);
    if (colon == std::string::npos || colon > at) return text;
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

[[noreturn]] void badUrl(const std::string& text, const std::string& why) {
    throw HttpError("Неверный URL \"" + withoutPassword(text) + "\": " + why);
}

// Spaces and bytes outside ASCII go percent-encoded into the request line;
// control characters would let a URL inject header lines and are refused.
std::string encodeTarget(const std::string& original, std::string_view raw) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) badUrl(original, "управляющий символ в адресе");
        if (byte == ' ' || byte >= 0x80) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool isHostChar(char c) {
    return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        if (path.starts_with("../")) {
            path.remove_prefix(3);
        } else if (path.starts_with("./")) {
            path.remove_prefix(2);
        } else if (path.starts_with("/./")) {
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.starts_with("/../") || path == "/..") {
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            auto next = path.find('/', 1);
            if (next == std::string_view::npos) next = path.size();
            out.append(path.substr(0, next));
            path.remove_prefix(next);
        }
    }
    return out;
}

} // namespace

std::string Url::hostForHeader() const {
    return ipv6Literal() ? "[" + host + "]" : host;
}

std::string Url::hostHeader() const {
    return port == defaultPort() ? hostForHeader() : authority();
}

std::string Url::authority() const {
    return hostForHeader() + ":" + std::to_string(port);
}

std::string Url::absolute() const {
    return std::string(secure ? "https://" : "http://") + hostHeader() + target;
}

Url parseUrl(const std::string& text) {
    std::string_view rest = trimmed(text);
    auto colon = rest.find("://");
    if (colon == std::string_view::npos) badUrl(text, "нет схемы http:// или https://");
    std::string scheme = toLower(rest.substr(0, colon));
    Url url;
    if (scheme == "https") {
        url.secure = true;
    } else if (scheme != "http") {
        badUrl(text, "схема \"" + scheme + "\" не поддерживается");
    }
    rest.remove_prefix(colon + 3);

    auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view portText;
    if (authority.starts_with("[")) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) badUrl(text, "не закрыта скобка адреса IPv6");
        url.host = toLower(authority.substr(1, close - 1));
        for (char c : url.host)
            if (!isHexDigit(c) && c != ':' && c != '.') badUrl(text, "неверный адрес IPv6");
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') badUrl(text, "неверный адрес узла");
            portText = after.substr(1);
        }
    } else {
        auto portColon = authority.rfind(':');
        if (portColon != std::string_view::npos) {
            portText = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
        }
        url.host = toLower(authority);
        for (char c : url.host)
            if (!isHostChar(c)) badUrl(text, "недопустимый символ в имени узла");
    }
    if (url.host.empty()) badUrl(text, "нет имени узла");

    url.port = url.defaultPort();
    if (!portText.empty()) {
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 ||
            port > 65535)
            badUrl(text, "неверный номер порта");
        url.port = port;
    }

    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string target = encodeTarget(text, rest);
    if (target.empty() || target[0] != '/') target.insert(0, "/");
    url.target = std::move(target);
    return url;
}

Url resolveUrl(const Url& base, const std::string& reference) {
    std::string_view ref = trimmed(reference);
    // A scheme of its own: an absolute URL.
    auto schemeEnd = ref.find(':');
    auto firstSpecial = ref.find_first_of("/?#");
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 &&
        (firstSpecial == std::string_view::npos || schemeEnd < firstSpecial))
        return parseUrl(std::string(ref));
    std::string scheme = base.secure ? "https:" : "http:";
    if (ref.starts_with("//")) return parseUrl(scheme + std::string(ref));

    if (auto hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
    std::string baseTarget = base.target;
    std::string basePath = baseTarget.substr(0, baseTarget.find('?'));
    std::string target;
    if (ref.empty()) {
        target = baseTarget;
    } else if (ref[0] == '/') {
        auto query = ref.find('?');
        target = removeDotSegments(ref.substr(0, query));
        if (query != std::string_view::npos) target += ref.substr(query);
    } else if (ref[0] == '?') {
        target = basePath + std::string(ref);
    } else {
        auto query = ref.find('?');
        std::string merged = basePath.substr(0, basePath.rfind('/') + 1);
        merged += ref.substr(0, query);
        target = removeDotSegments(merged);
        if (query != std::string_view::npos) target += ref.substr(query);
    }
    Url copy = base;
    copy.target.clear();
    return parseUrl(scheme + "//" + copy.authority() + target);
}

} // namespace nomvex::http
