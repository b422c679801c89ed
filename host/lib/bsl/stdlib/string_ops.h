// Text operations the string functions of both dialects are made of.
#pragma once

#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl {

Str trimLeft(StrView s);
Str trimRight(StrView s);
Str trimBoth(StrView s);
// Every occurrence of `from` replaced; an empty `from` leaves the text as it is.
// Raises "Недостаточно памяти" past HostSettings::maxItems.
Str replaceAll(const Interpreter& in, const Str& s, const Str& from, const Str& to);
// Lines cut at LF, a CR before it dropped; an empty text is one empty line.
std::vector<Str> splitLines(const Str& s);
// Non-overlapping occurrences; 0 for an empty `sub`.
int64_t countOccurrences(const Str& s, const Str& sub);
bool isBlankText(StrView s);

} // namespace bsl
