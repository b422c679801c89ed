#include <cstdio>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/v77/dates77.h"
#include "bsl/stdlib/v77/format77.h"

namespace bsl::v77 {
namespace {

struct NumberFormat {
    char32_t fill = U' ';
    bool zeroEmpty = false; // "Ч015.2": zero shows as an empty text
    bool zeroDash = false;  // "Ч-17.2": zero shows as a dash
    size_t length = 0;
    int precision = 0;
    Str decimalSeparator = U".";
    Str groupSeparator; // none unless the format names one
    int shift = 0;      // ">3": the digits move three places right
};

bool readInt(const Str& s, size_t& i, int& out) {
    size_t start = i;
    out = 0;
    while (i < s.size() && isDigit(s[i]) && out < 100000)
        out = out * 10 + static_cast<int>(s[i++] - U'0');
    return i > start;
}

NumberFormat parseNumberFormat(const Str& f) {
    NumberFormat n;
    size_t i = 1;
    while (i < f.size() && isBlank(f[i]))
        ++i;
    if (i + 2 < f.size() && f[i] == U'(' && f[i + 2] == U')') {
        n.fill = f[i + 1];
        i += 3;
    }
    if (i + 1 < f.size() && f[i] == U'0' && isDigit(f[i + 1])) {
        n.zeroEmpty = true;
        ++i;
    } else if (i < f.size() && f[i] == U'-') {
        n.zeroDash = true;
        ++i;
    }
    int length = 0;
    if (readInt(f, i, length)) n.length = static_cast<size_t>(length);
    if (i < f.size() && f[i] == U'.' && i + 1 < f.size() && isDigit(f[i + 1])) {
        ++i;
        readInt(f, i, n.precision);
    }
    Str rest;
    size_t shiftAt = f.find(U'>', i);
    rest = f.substr(i, shiftAt == Str::npos ? Str::npos : shiftAt - i);
    if (shiftAt != Str::npos) {
        size_t k = shiftAt + 1;
        readInt(f, k, n.shift);
    }
    if (!rest.empty()) n.decimalSeparator = Str(1, rest[0]);
    if (rest.size() > 1) n.groupSeparator = Str(1, rest[1]);
    return n;
}

Str formatNumber(const Decimal& value, const NumberFormat& f) {
    Decimal v = value;
    for (int k = 0; k < f.shift; ++k)
        v = v.divide(Decimal(10));
    v = v.round(f.precision, RoundMode::HalfUp);
    Str out;
    if (v.isZero() && (f.zeroEmpty || f.zeroDash)) {
        if (f.zeroEmpty) return Str();
        out = U"-";
    } else {
        std::string plain = v.toString();
        bool negative = !plain.empty() && plain[0] == '-';
        if (negative) plain.erase(0, 1);
        size_t point = plain.find('.');
        std::string whole = plain.substr(0, point);
        std::string fraction = point == std::string::npos ? "" : plain.substr(point + 1);
        fraction.resize(static_cast<size_t>(f.precision), '0');
        Str grouped;
        for (size_t k = 0; k < whole.size(); ++k) {
            if (k > 0 && (whole.size() - k) % 3 == 0) grouped += f.groupSeparator;
            grouped += static_cast<char32_t>(whole[k]);
        }
        Str digits = grouped;
        if (f.precision > 0) digits += f.decimalSeparator + fromUtf8(fraction);
        if (f.fill != U' ' && f.length > digits.size() + (negative ? 1 : 0))
            digits.insert(0, f.length - digits.size() - (negative ? 1 : 0), f.fill);
        out = (negative ? U"-" : U"") + digits;
    }
    // Assumption (docs/host.md): a number longer than its field is shown whole.
    if (out.size() < f.length) out.insert(0, f.length - out.size(), U' ');
    return out;
}

Str formatString(const Str& s, const Str& f) {
    size_t i = 1;
    int length = 0;
    while (i < f.size() && isBlank(f[i]))
        ++i;
    if (!readInt(f, i, length)) return s;
    Str out = s.substr(0, static_cast<size_t>(length));
    out.resize(static_cast<size_t>(length), U' ');
    return out;
}

Str number2(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return fromUtf8(buf);
}

Str formatDate(DateTime d, const Str& f) {
    Str pattern = upper(trimBoth(f.substr(1)));
    bool zeroDay = pattern.rfind(U"(0)", 0) == 0;
    if (zeroDay) pattern = trimBoth(pattern.substr(3));
    auto is = [&](const char32_t* ru, const char32_t* en) {
        return pattern == ru || pattern == en;
    };
    // Assumption (docs/host.md): the empty date shows as an empty text.
    if (d.isEmpty()) return Str();
    CivilTime t = d.civil();
    Str year = fromUtf8(std::to_string(t.year)), yy = number2(t.year % 100);
    Str quarter = fromUtf8(std::to_string((t.month - 1) / 3 + 1)) + U" квартал ";
    if (is(U"ДДММГГ", U"DDMMYY")) return dateText(d, false);
    if (is(U"ДДММГГГГ", U"DDMMYYYY")) return dateText(d, true);
    if (is(U"ДДММММГГГГ", U"DDMMMMYYYY"))
        return (zeroDay ? number2(t.day) : fromUtf8(std::to_string(t.day))) + U" " +
               fromUtf8(monthNameGenitive(t.month)) + U" " + year + U" г.";
    if (is(U"ММММГГГГ", U"MMMMYYYY")) return fromUtf8(monthName(t.month)) + U" " + year + U" г.";
    if (is(U"ММММГГ", U"MMMMYY")) return fromUtf8(monthName(t.month)) + U" " + yy + U" г.";
    if (is(U"ККККГГГГ", U"QQQQYYYY")) return quarter + year + U" г.";
    if (is(U"ККККГГ", U"QQQQYY")) return quarter + yy + U" г.";
    if (is(U"ГГГГММДД", U"YYYYMMDD")) return year + number2(t.month) + number2(t.day);
    if (is(U"НННН", U"WWWW")) return fromUtf8(weekDayName(d.weekDay()));
    return dateText(d, true);
}

} // namespace

Str formatValue(const Interpreter& in, const Value& v, const Str& format) {
    Str f = trimLeft(format);
    char32_t kind = f.empty() ? 0 : toUpper(f[0]);
    if ((kind == U'Ч' || kind == U'N') && v.isNumber())
        return formatNumber(v.asNumber(), parseNumberFormat(f));
    if ((kind == U'Д' || kind == U'D') && v.isDate()) return formatDate(v.asDate(), f);
    if (kind == U'С' || kind == U'S') return formatString(shownText(in, v), f);
    return shownText(in, v);
}

} // namespace bsl::v77

namespace bsl {

void v77::registerFormat(Interpreter& in) {
    defineFunction(in, "Формат", "Format", 2, 2, [](Interpreter& i, Args a) {
        return str(v77::formatValue(i, a[0], textArg(i, a, 1)));
    });
}

} // namespace bsl
