// Decimal numbers as text: the platform's default presentation and the styles
// that Формат asks for.
#pragma once

#include <optional>

#include "bsl/core/decimal.h"
#include "bsl/core/text.h"

namespace bsl {

struct NumberStyle {
    std::optional<int> totalDigits;    // ЧЦ
    std::optional<int> fractionDigits; // ЧДЦ: round to, and pad to, this many
    Str decimalSeparator = U",";       // ЧРД
    Str groupSeparator = U"\u00A0";    // ЧРГ
    bool grouping = true;              // ЧГ=0 turns it off
    bool leadingZeros = false;         // ЧВН
};

// Empty when ЧЦ is too small for the integer part (the platform prints
// a row of '9's in that case; we keep the rule in one place).
Str formatNumber(const Decimal& d, const NumberStyle& style);

// Строка(Число): "1 234 567,5" with a no-break space between groups.
Str numberPresentation(const Decimal& d);

// Число("..."): optional blanks, sign, digits, one '.' or ',' separator.
std::optional<Decimal> parseNumberText(StrView text);

} // namespace bsl
