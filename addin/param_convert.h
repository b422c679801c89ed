// How a value that the host passes becomes text or a 32-bit integer: the
// conversion table of the method parameters, also used by property writes.
#pragma once

#include "platform/com.h"

#include <optional>
#include <string>

namespace nomvex {

// Text of a value; none when it cannot be converted.
std::optional<std::u16string> variantToText(const VARIANT& value);

// 32-bit integer of a value; none when it cannot be converted.
std::optional<LONG> variantToInteger(const VARIANT& value);

// The integer rule for texts: the locale's number, a plain decimal integer,
// then the text read as a boolean ("True" gives 1).
std::optional<LONG> textToInteger(const std::u16string& text);

} // namespace nomvex
