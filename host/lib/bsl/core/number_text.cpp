#include "bsl/core/number_text.h"

namespace bsl {

Str formatNumber(const Decimal& value, const NumberStyle& style) {
    Decimal d = value;
    if (style.fractionDigits) d = d.round(*style.fractionDigits);
    std::string plain = d.toString();
    bool negative = !plain.empty() && plain[0] == '-';
    if (negative) plain.erase(0, 1);
    std::string intPart = plain, fracPart;
    if (auto dot = plain.find('.'); dot != std::string::npos) {
        intPart = plain.substr(0, dot);
        fracPart = plain.substr(dot + 1);
    }
    if (style.fractionDigits && static_cast<int>(fracPart.size()) < *style.fractionDigits)
        fracPart.append(static_cast<size_t>(*style.fractionDigits) - fracPart.size(), '0');
    if (style.totalDigits) {
        int fracCount = static_cast<int>(fracPart.size());
        int intRoom = *style.totalDigits - fracCount;
        if (intRoom < 0) intRoom = 0;
        if (static_cast<int>(intPart.size()) > intRoom && !(intPart == "0" && intRoom == 0)) {
            // does not fit: the platform shows nines of the allowed width
            intPart.assign(static_cast<size_t>(intRoom), '9');
            for (auto& c : fracPart)
                c = '9';
        }
        if (style.leadingZeros && static_cast<int>(intPart.size()) < intRoom)
            intPart.insert(0, static_cast<size_t>(intRoom) - intPart.size(), '0');
    }
    Str out;
    if (negative) out += U'-';
    Str intText = fromUtf8(intPart);
    if (style.grouping && intText.size() > 3) {
        size_t first = intText.size() % 3;
        if (first == 0) first = 3;
        out += intText.substr(0, first);
        for (size_t i = first; i < intText.size(); i += 3) {
            out += style.groupSeparator;
            out += intText.substr(i, 3);
        }
    } else {
        out += intText;
    }
    if (!fracPart.empty()) {
        out += style.decimalSeparator;
        out += fromUtf8(fracPart);
    }
    return out;
}

Str numberPresentation(const Decimal& d) {
    return formatNumber(d, NumberStyle{});
}

std::optional<Decimal> parseNumberText(StrView text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string ascii;
    for (size_t i = b; i < e; ++i) {
        char32_t c = text[i];
        if (c == U',') c = U'.';
        if (c > 0x7F) return std::nullopt;
        ascii += static_cast<char>(c);
    }
    return Decimal::parse(ascii);
}

} // namespace bsl
