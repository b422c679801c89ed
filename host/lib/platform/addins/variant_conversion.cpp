#include "platform/addins/variant_conversion.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace bsl::addins {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// OLE day 0 is 1899-12-30 00:00:00.
int64_t oleEpoch() {
    static const int64_t seconds = DateTime::fromCivil({1899, 12, 30, 0, 0, 0})->seconds();
    return seconds;
}

// OLE dates before the epoch carry the time of day as a positive fraction
// after a negative day number: -1.25 is 1899-12-29 06:00.
std::optional<DateTime> dateFromOle(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return std::nullopt;
    const double whole = std::trunc(days);
    int64_t timeOfDay = std::llround(std::fabs(days - whole) * kSecondsPerDay);
    int64_t day = static_cast<int64_t>(whole);
    if (timeOfDay >= kSecondsPerDay) {
        timeOfDay -= kSecondsPerDay;
        day += days < 0 ? -1 : 1;
    }
    const int64_t seconds = oleEpoch() + day * kSecondsPerDay + timeOfDay;
    if (seconds < 0 || seconds > DateTime::kMaxSeconds) return std::nullopt;
    return DateTime(seconds);
}

double dateToOle(DateTime date) {
    const int64_t offset = date.seconds() - oleEpoch();
    int64_t day = offset / kSecondsPerDay;
    int64_t timeOfDay = offset % kSecondsPerDay;
    if (timeOfDay < 0) {
        timeOfDay += kSecondsPerDay;
        --day;
    }
    const double fraction = static_cast<double>(timeOfDay) / kSecondsPerDay;
    return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

// A double as an exact-looking decimal of its 15 significant digits.
std::optional<Decimal> decimalFromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const std::string text = buffer;
    const auto e = text.find('e');
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    const int exponent = std::stoi(text.substr(e + 1));
    // digits is d.dddd... times 10^exponent: place the point.
    const int point = exponent + 1;
    std::string plain;
    if (point <= 0)
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point >= static_cast<int>(digits.size()))
        plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    auto parsed = Decimal::parse((negative ? "-" : "") + plain);
    if (!parsed) return std::nullopt;
    // Trailing zeros of the fraction say nothing.
    for (int scale = parsed->scale(); scale > 0; --scale) {
        const Decimal shorter = parsed->round(scale - 1);
        if (!(shorter == *parsed)) break;
        parsed = shorter;
    }
    return parsed;
}

std::optional<Decimal> decimalFromCurrency(int64_t units) {
    std::string text = std::to_string(units < 0 ? -(units / 10000) : units / 10000);
    int64_t fraction = units % 10000;
    if (fraction < 0) fraction = -fraction;
    std::string digits = std::to_string(fraction);
    text += "." + std::string(4 - digits.size(), '0') + digits;
    return Decimal::parse((units < 0 ? "-" : "") + text);
}

} // namespace

Str fromUtf16(std::u16string_view text) {
    Str out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string toUtf16(const Str& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

bool toVariant(const Value& value, nomvex::ole::Variant& out) {
    out.clear();
    VARIANT& v = *out.get();
    if (value.isUndefined()) return true;
    if (value.isNull()) {
        v.vt = VT_NULL;
    } else if (value.isBoolean()) {
        v.vt = VT_BOOL;
        v.boolVal = value.asBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (value.isNumber()) {
        const auto whole = value.asNumber().toInt64();
        if (whole && *whole >= std::numeric_limits<LONG>::min() &&
            *whole <= std::numeric_limits<LONG>::max()) {
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(*whole);
        } else {
            v.vt = VT_R8;
            v.dblVal = value.asNumber().toDouble();
        }
    } else if (value.isString()) {
        out.setText(toUtf16(value.asString()));
    } else if (value.isDate()) {
        v.vt = VT_DATE;
        v.date = dateToOle(value.asDate());
    } else {
        return false;
    }
    return true;
}

std::optional<Value> fromVariant(const VARIANT& value) {
    if (value.vt == (VT_BYREF | VT_VARIANT))
        return value.pvarVal ? fromVariant(*value.pvarVal) : std::nullopt;
    if (value.vt & VT_BYREF) {
        nomvex::ole::Variant plain;
        if (FAILED(VariantCopyInd(plain.get(), const_cast<VARIANT*>(&value)))) return std::nullopt;
        return fromVariant(*plain.get());
    }
    switch (value.vt) {
    case VT_EMPTY:
        return Value();
    case VT_NULL:
        return Value::null();
    case VT_BOOL:
        return Value::boolean(value.boolVal != VARIANT_FALSE);
    case VT_I1:
        return Value::number(int64_t{value.cVal});
    case VT_UI1:
        return Value::number(int64_t{value.bVal});
    case VT_I2:
        return Value::number(int64_t{value.iVal});
    case VT_UI2:
        return Value::number(int64_t{value.uiVal});
    case VT_I4:
    case VT_INT:
        return Value::number(int64_t{value.lVal});
    case VT_ERROR:
        return Value::number(int64_t{value.scode});
    case VT_UI4:
    case VT_UINT:
        return Value::number(int64_t{value.ulVal});
    case VT_I8:
        return Value::number(int64_t{value.llVal});
    case VT_R4:
        if (auto d = decimalFromDouble(static_cast<double>(value.fltVal))) return Value::number(*d);
        return std::nullopt;
    case VT_R8:
        if (auto d = decimalFromDouble(value.dblVal)) return Value::number(*d);
        return std::nullopt;
    case VT_CY:
        if (auto d = decimalFromCurrency(value.cyVal.int64)) return Value::number(*d);
        return std::nullopt;
    case VT_DATE:
        if (auto d = dateFromOle(value.date)) return Value::date(*d);
        return std::nullopt;
    case VT_BSTR: {
        const std::u16string text = nomvex::ole::textOf(value.bstrVal);
        return Value::string(fromUtf16(text));
    }
    default:
        return std::nullopt;
    }
}

} // namespace bsl::addins
