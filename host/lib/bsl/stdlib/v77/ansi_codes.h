// 7.7 is a Windows ANSI program: КодСимв and Симв speak the codes of the
// Cyrillic ANSI code page (1251), whatever the text is held in here.
#pragma once

#include <optional>

namespace bsl::v77 {

// The code page's code of a character; nullopt when the page has none.
std::optional<int> ansiCode(char32_t c);
// The character of a code 0..255; nullopt for the page's one unassigned code
// and for anything outside the page.
std::optional<char32_t> ansiChar(int code);

} // namespace bsl::v77
