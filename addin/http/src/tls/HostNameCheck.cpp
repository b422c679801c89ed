/*
 * Decides whether a certificate was issued for a given host. certificateMatchesHost walks the DNS
 * entries of the subjectAltName and turns to the common name only when there are none, with
 * certificateNameMatches judging each candidate. The functions are reached through the loaded
 * ossl::Api table.
 */
#include "HostNameCheck.h"

#include "../TextUtil.h"

#include <string>

namespace nomvex::http {

namespace {

// GENERAL_NAME's layout: a type followed by a union of pointers.
struct GeneralName {
    int type;
    ossl::ASN1_STRING* value;
};

// Any colon marks IPv6, and a text of digits and dots alone marks IPv4, without checking that the
// address is well formed.
bool isIpLiteral(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;
    for (char c : host)
        if (!isDigit(c) && c != '.') return false;
    return true;
}

} // namespace

bool certificateNameMatches(std::string_view pattern, std::string_view host) {
    if (!pattern.empty() && pattern.back() == '.') pattern.remove_suffix(1);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    // Tested after the final dots are gone, so a lone "." matches nothing.
    if (pattern.empty() || host.empty()) return false;
    if (!pattern.starts_with("*.")) return equalsIgnoreCase(pattern, host);
    if (isIpLiteral(host)) return false;
    std::string_view suffix = pattern.substr(1); // ".example.com"
    // The wildcard covers one label, and never a whole public-looking suffix.
    if (suffix.find('.', 1) == std::string_view::npos) return false;
    // Host "a.example.com" leaves ".example.com" and fits "*.example.com"; "a.b.example.com"
    // leaves ".b.example.com" and does not.
    auto firstDot = host.find('.');
    return firstDot != std::string_view::npos && firstDot > 0 &&
           equalsIgnoreCase(host.substr(firstDot), suffix);
}

bool certificateMatchesHost(const ossl::Api& api, ossl::X509* certificate, std::string_view host) {
    auto* names = static_cast<ossl::STACK*>(
        api.X509_get_ext_d2i(certificate, ossl::nidSubjectAltName, nullptr, nullptr));
    if (names) {
        bool anyDns = false;
        bool matched = false;
        int count = api.OPENSSL_sk_num(names);
        for (int i = 0; i < count && !matched; ++i) {
            auto* name = static_cast<GeneralName*>(api.OPENSSL_sk_value(names, i));
            if (!name || name->type != ossl::generalNameDns) continue;
            anyDns = true;
            const unsigned char* data = api.ASN1_STRING_data(name->value);
            int length = api.ASN1_STRING_length(name->value);
            std::string_view text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            if (text.find('\0') == std::string_view::npos && certificateNameMatches(text, host))
                matched = true;
        }
        // The decoded list belongs to the caller and is freed before either way out.
        api.GENERAL_NAMES_free(names);
        // One DNS entry, even one that did not match, rules out the common name.
        if (anyDns) return matched;
    }
    ossl::X509_NAME* subject = api.X509_get_subject_name(certificate);
    if (!subject) return false;
    char commonName[256] = {};
    int length =
        api.X509_NAME_get_text_by_NID(subject, ossl::nidCommonName, commonName, sizeof commonName);
    // Zero or less means no common name, and a length that fills the buffer may be a cut-off name.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof commonName) return false;
    std::string_view text(commonName, static_cast<size_t>(length));
    return text.find('\0') == std::string_view::npos && certificateNameMatches(text, host);
}

} // namespace nomvex::http
