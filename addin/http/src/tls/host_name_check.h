// Host name checking by hand, for OpenSSL 1.0.0 and 1.0.1, which cannot
// check the name during verification (RFC 6125: DNS names of the
// subjectAltName, the common name only when there are none; an IP address
// only against the subjectAltName's address entries).
#pragma once

#include "openssl_api.h"

#include <optional>
#include <string>
#include <string_view>

namespace nomvex::http {

// A certificate's name against a host: case-insensitive, with a wildcard
// only as the whole left-most label ("*.example.com").
bool certificateNameMatches(std::string_view pattern, std::string_view host);

// The bytes of an IPv4 (4) or IPv6 (16) address literal, nothing for a name.
std::optional<std::string> addressBytes(std::string_view host);

bool certificateMatchesHost(const ossl::Api& api, ossl::X509* certificate, std::string_view host);

} // namespace nomvex::http
