// Base64 (Basic credentials, the tokens of NTLM and Negotiate), MD5 and
// SHA-256 (Digest proxy authentication), needed before and without OpenSSL:
// plain http must work with no OpenSSL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nomvex::http {

std::string base64(std::string_view bytes);
// The bytes of a base64 text (padding optional); nullopt when it is not base64.
std::optional<std::string> base64Decode(std::string_view text);
// MD5 of bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);
// SHA-256 of bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

} // namespace nomvex::http
