// Conversion of the installer's wide texts to UTF-8 (log files, exceptions).
#pragma once

#include <string>

namespace nomvex::installer {

// wchar_t holds UTF-16 on Windows and UTF-32 elsewhere; both are accepted.
// An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);

} // namespace nomvex::installer
