/*
 * Decides whether a certificate belongs to a host, treating addresses and names separately.
 * certificateMatchesHost first asks isIpLiteral: an address is turned into raw bytes by
 * addressBytes and compared with the certificate's address entries only. A name is tried against
 * the DNS entries, then against the common name if there were no DNS entries at all. The
 * subjectAltName list is decoded once, and each path has to free it.
 */
#include "host_name_check.h"

#include "../text_util.h"

#include <string>

namespace nomvex::http {

namespace {

// GENERAL_NAME's layout: a type followed by a union of pointers.
struct GeneralName {
    int type;
    ossl::ASN1_STRING* value;
};

// A rough test on purpose wider than addressBytes: "1.2.3" counts as a literal here although it is
// no valid address, which keeps it away from the name rules.
bool isIpLiteral(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;
    for (char c : host)
        if (!isDigit(c) && c != '.') return false;
    return true;
}

std::optional<std::string> ipv4Bytes(std::string_view text) {
    std::string out;
    while (true) {
        size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && isDigit(text[digits])) {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            // Three digits at most keep value below 1000, so it can't overflow before the range
            // check.
            if (++digits > 3) return std::nullopt;
        }
        // A leading zero is refused because some parsers read "010" as octal 8, others as 10.
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) return std::nullopt;
        out += static_cast<char>(value);
        text.remove_prefix(digits);
        if (out.size() == 4) break;
        if (text.empty() || text[0] != '.') return std::nullopt;
        text.remove_prefix(1);
    }
    if (!text.empty()) return std::nullopt;
    return out;
}

// RFC 4291, 2.2: eight groups of up to four hex digits, one "::" for a run
// of zero groups, the last 32 bits optionally as an IPv4 address.
std::optional<std::string> ipv6Bytes(std::string_view text) {
    // Groups are appended through out, which moves from head to tail once "::" is met. The gap can
    // be filled only at the end, when both lengths are known.
    std::string head, tail; // the bytes before and after "::"
    bool compressed = false;
    std::string* out = &head;
    if (text.starts_with("::")) {
        compressed = true;
        out = &tail;
        text.remove_prefix(2);
    }
    while (!text.empty()) {
        size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && isHexDigit(text[digits])) {
            const char c = lowerAscii(text[digits]);
            value = value * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : c - 'a' + 10);
            if (++digits > 4) return std::nullopt;
        }
        if (digits < text.size() && text[digits] == '.') {
            auto v4 = ipv4Bytes(text);
            if (!v4) return std::nullopt;
            *out += *v4;
            text = {};
            break;
        }
        // Catches an empty group, such as the one left by a third colon in "1:::2".
        if (digits == 0) return std::nullopt;
        *out += static_cast<char>(value >> 8);
        *out += static_cast<char>(value & 0xFF);
        text.remove_prefix(digits);
        if (text.empty()) break;
        if (text.starts_with("::")) {
            // A second "::" would leave the length of each gap undecided.
            if (compressed) return std::nullopt;
            compressed = true;
            out = &tail;
            text.remove_prefix(2);
        } else if (text[0] == ':' && text.size() > 1) {
            // The size check above refuses a single colon at the end, as in "1:2:".
            text.remove_prefix(1);
        } else {
            return std::nullopt;
        }
    }
    const size_t given = head.size() + tail.size();
    // With "::" at most 14 bytes may be given, so that it stands for at least one group; without
    // it all 16 must be there.
    if (compressed ? given > 14 : given != 16) return std::nullopt;
    // For "fe80::1" head and tail hold two bytes each, so 12 zero bytes go between them.
    return head + std::string(16 - given, '\0') + tail;
}

} // namespace

std::optional<std::string> addressBytes(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return ipv6Bytes(host);
    return ipv4Bytes(host);
}

bool certificateNameMatches(std::string_view pattern, std::string_view host) {
    if (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (pattern.empty() || host.empty()) return false;
    if (!pattern.starts_with("*.")) return equalsIgnoreCase(pattern, host);
    // Address parts are not labels, so a wildcard must not cover the first one.
    if (isIpLiteral(host)) return false;
    std::string_view suffix = pattern.substr(1); // ".example.com"
    // The wildcard covers one label, and never a whole public-looking suffix.
    if (suffix.find('.', 1) == std::string_view::npos) return false;
    // Cutting at the first dot limits the wildcard to one label: "a.b.example.com" leaves
    // ".b.example.com", which differs from ".example.com". A host that starts with a dot has no
    // label to cover and is refused.
    auto firstDot = host.find('.');
    return firstDot != std::string_view::npos && firstDot > 0 &&
           equalsIgnoreCase(host.substr(firstDot), suffix);
}

bool certificateMatchesHost(const ossl::Api& api, ossl::X509* certificate, std::string_view host) {
    auto* names = static_cast<ossl::STACK*>(
        api.X509_get_ext_d2i(certificate, ossl::nidSubjectAltName, nullptr, nullptr));
    // An address matches an address entry, byte for byte, and nothing else:
    // not a DNS name that reads like it, not the common name (RFC 6125, 6.2.1).
    if (isIpLiteral(host)) {
        // A malformed literal gives no bytes and so matches nothing; it does not fall through to
        // the names below.
        const auto address = addressBytes(host);
        bool matched = false;
        if (names && address) {
            int count = api.OPENSSL_sk_num(names);
            for (int i = 0; i < count && !matched; ++i) {
                auto* name = static_cast<GeneralName*>(api.OPENSSL_sk_value(names, i));
                if (!name || name->type != ossl::generalNameIpAddress) continue;
                const unsigned char* data = api.ASN1_STRING_data(name->value);
                int length = api.ASN1_STRING_length(name->value);
                // The lengths are compared too, so a 4-byte IPv4 address can't match a 16-byte
                // IPv6 entry.
                matched = std::string_view(reinterpret_cast<const char*>(data),
                                           static_cast<size_t>(length)) == *address;
            }
        }
        if (names) api.GENERAL_NAMES_free(names);
        return matched;
    }
    if (names) {
        bool anyDns = false;
        bool matched = false;
        int count = api.OPENSSL_sk_num(names);
        for (int i = 0; i < count && !matched; ++i) {
            auto* name = static_cast<GeneralName*>(api.OPENSSL_sk_value(names, i));
            if (!name || name->type != ossl::generalNameDns) continue;
            // Set before the entry is compared: its mere presence rules out the common name, even
            // when nothing matches.
            anyDns = true;
            const unsigned char* data = api.ASN1_STRING_data(name->value);
            int length = api.ASN1_STRING_length(name->value);
            std::string_view text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            // A name with an embedded NUL is skipped, because C string code would read only the
            // part before it.
            if (text.find('\0') == std::string_view::npos && certificateNameMatches(text, host))
                matched = true;
        }
        api.GENERAL_NAMES_free(names);
        if (anyDns) return matched;
    }
    ossl::X509_NAME* subject = api.X509_get_subject_name(certificate);
    if (!subject) return false;
    char commonName[256] = {};
    int length =
        api.X509_NAME_get_text_by_NID(subject, ossl::nidCommonName, commonName, sizeof commonName);
    // A length of zero or less means no common name. The buffer bound keeps a possibly truncated
    // name from being compared.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof commonName) return false;
    std::string_view text(commonName, static_cast<size_t>(length));
    return text.find('\0') == std::string_view::npos && certificateNameMatches(text, host);
}

} // namespace nomvex::http
