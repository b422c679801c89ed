// The brace notation both dialects keep values in: lists in braces of quoted
// strings (quotes doubled) and bare atoms, separated by commas, nested.
#pragma once

#include <vector>

#include "bsl/core/text.h"

namespace bsl {

struct BraceNode {
    bool isList = false;
    bool isString = false;
    Str atom;
    std::vector<BraceNode> items;
};

// Blanks and line breaks between items are allowed. Raises "Неправильный
// формат строки внутреннего представления значения" for anything else,
// including nesting deeper than kMaxBraceDepth.
BraceNode parseBraceText(const Str& text);
constexpr int kMaxBraceDepth = 200;

// "a ""b""" for a "b".
Str braceQuoted(const Str& s);

[[noreturn]] void badBraceText();

} // namespace bsl
