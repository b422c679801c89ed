#include "formats.h"

namespace gateway {
namespace {

bool matches(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

int two_digits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

} // namespace

bool is_date(std::string_view text) {
    if (!matches(text, "9999-99-99")) return false;
    const int month = two_digits(text, 5);
    const int day = two_digits(text, 8);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool is_datetime(std::string_view text) {
    if (!matches(text, "9999-99-99 99:99:99") || !is_date(text.substr(0, 10))) return false;
    return two_digits(text, 11) < 24 && two_digits(text, 14) < 60 && two_digits(text, 17) < 60;
}

bool is_flag(std::string_view text) {
    return text == "0" || text == "1";
}

int message_parts(std::string_view utf8_text) {
    int characters = 0;
    bool plain = true;
    for (unsigned char byte : utf8_text) {
        if ((byte & 0xC0) != 0x80) ++characters; // not a continuation byte
        if (byte >= 0x80) plain = false;
    }
    const int single = plain ? 160 : 70;
    const int per_part = plain ? 153 : 67;
    if (characters <= single) return 1;
    return (characters + per_part - 1) / per_part;
}

} // namespace gateway
