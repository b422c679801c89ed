/*
 * Converts between whole kopecks and decimal text with two places, using integers throughout so
 * that no rounding creeps in.
 */
#include "model.h"

#include <cstdio>
#include <stdexcept>

namespace gateway {

std::string format_kopecks(Kopecks amount) {
    const char* sign = amount < 0 ? "-" : "";
    const Kopecks magnitude = amount < 0 ? -amount : amount;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", sign,
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    return buffer;
}

Kopecks parse_kopecks(const std::string& text) {
    std::size_t pos = 0;
    // The sign is kept apart because a whole part of zero cannot carry it: "-0.50" must give -50.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++pos;
    Kopecks whole = 0;
    const std::size_t digits_start = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        whole = whole * 10 + (text[pos] - '0');
        // Testing after each digit stops the value long before whole * 10 here or whole * 100
        // below could overflow 64 bits.
        if (whole > 1'000'000'000'000) throw std::invalid_argument("amount too large: " + text);
    }
    if (pos == digits_start) throw std::invalid_argument("not an amount: \"" + text + "\"");
    Kopecks fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int places = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && places < 2;
             ++pos, ++places) {
            fraction = fraction * 10 + (text[pos] - '0');
        }
        if (places == 0) throw std::invalid_argument("not an amount: \"" + text + "\"");
        // A single place means tens of kopecks: "1500.5" gives 1500 * 100 + 50 = 150050.
        if (places == 1) fraction *= 10;
    }
    if (pos != text.size()) throw std::invalid_argument("not an amount: \"" + text + "\"");
    const Kopecks amount = whole * 100 + fraction;
    return negative ? -amount : amount;
}

} // namespace gateway
