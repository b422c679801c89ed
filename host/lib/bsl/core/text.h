// Text of the built-in language: strings are sequences of Unicode code points.
#pragma once

#include <string>
#include <string_view>

namespace bsl {

using Str = std::u32string;
using StrView = std::u32string_view;

Str fromUtf8(std::string_view utf8); // invalid bytes become U+FFFD
std::string toUtf8(StrView text);

char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
Str upper(StrView s);
Str lower(StrView s);
// Case-insensitive key of an identifier (Russian and Latin alike).
Str foldName(StrView name);
bool sameName(StrView a, StrView b);

bool isBlank(char32_t c); // blanks that СокрЛП removes: space, tab, line breaks, no-break space
bool isLetter(char32_t c);
bool isDigit(char32_t c);

// Shorthand for literals in C++ sources written in UTF-8.
inline Str u(std::string_view utf8) {
    return fromUtf8(utf8);
}

struct FoldedHash {
    size_t operator()(const Str& s) const noexcept { return std::hash<Str>()(s); }
};

} // namespace bsl
