// UTF-8 and UTF-16 conversions. Invalid input becomes U+FFFD, never an error:
// texts reach us from scripts and servers and must not stop a call.
#pragma once

#include <string>
#include <string_view>

namespace nomvex::text {

std::u16string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Removes characters up to U+0020 from both ends.
std::u16string_view trimControls(std::u16string_view text);

} // namespace nomvex::text
