// Base64 (for Basic credentials) and MD5 (for Digest proxy authentication),
// needed before and without OpenSSL: plain http must work with no OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace nomvex::http {

std::string base64(std::string_view bytes);
// MD5 of bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);

} // namespace nomvex::http
