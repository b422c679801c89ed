// UTF-8 and UTF-16 conversions for the add-in, its HTTP client and the
// installer. Invalid input becomes U+FFFD, never an error: texts reach us
// from scripts, servers and the system and must not stop a call.
//
// The whole view is converted, embedded zeros included; a C string passed as
// a pointer ends at its first zero, as the system's conversions do.
#pragma once

#include <string>
#include <string_view>

namespace nomvex::text {

std::u16string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// wchar_t holds UTF-16 on Windows and UTF-32 elsewhere; both are meant here.
std::wstring wideFromUtf8(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// Removes characters up to U+0020 from both ends.
std::u16string_view trimControls(std::u16string_view text);

} // namespace nomvex::text
