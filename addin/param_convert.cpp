#include "param_convert.h"

#include "ole/bstr.h"
#include "ole/variant.h"
#include "platform/platform.h"
#include "text/utf.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace nomvex {
namespace {

std::u16string digits(long long value) {
    return text::fromUtf8(std::to_string(value));
}
std::u16string digits(unsigned long long value) {
    return text::fromUtf8(std::to_string(value));
}

// General form, up to 15 significant digits, the locale's decimal separator.
std::u16string realText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::u16string out = text::fromUtf8(buffer);
    const char16_t separator = platform::userDecimalSeparator();
    for (auto& c : out)
        if (c == u'.') c = separator;
    return out;
}

// Nearest integer, halves to the even neighbour; none outside 32 bits.
std::optional<LONG> roundedLong(long double value) {
    if (std::isnan(value)) return std::nullopt;
    const long double rounded = std::nearbyint(value);
    if (rounded < -2147483648.0L || rounded > 2147483647.0L) return std::nullopt;
    return static_cast<LONG>(rounded);
}

std::optional<std::u16string> fromBstr(HRESULT hr, ole::Bstr& text) {
    if (FAILED(hr)) return std::nullopt;
    return ole::textOf(text.get());
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// An optional sign and decimal digits, nothing else.
std::optional<LONG> plainInteger(const std::u16string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - u'0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<LONG>::max()) return std::nullopt;
    return static_cast<LONG>(value);
}

// A decimal number written with the locale's separator, blanks around it.
std::optional<bool> numberIsNonZero(const std::u16string& text) {
    const char16_t separator = platform::userDecimalSeparator();
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    bool anyDigit = false, nonZero = false;
    auto digitsRun = [&] {
        for (; i < text.size() && isDigit(text[i]); ++i) {
            anyDigit = true;
            nonZero = nonZero || text[i] != u'0';
        }
    };
    digitsRun();
    if (i < text.size() && text[i] == separator) {
        ++i;
        digitsRun();
    }
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
        const std::size_t first = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == first) return std::nullopt;
    }
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i != text.size()) return std::nullopt;
    return nonZero;
}

bool equalsIgnoringCase(const std::u16string& text, std::u16string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        char16_t w = word[i];
        if (w >= u'A' && w <= u'Z') w = static_cast<char16_t>(w + 32);
        if (c != w) return false;
    }
    return true;
}

} // namespace

std::optional<LONG> textToInteger(const std::u16string& text) {
    LONG value = 0;
    const HRESULT hr =
        VarI4FromStr(const_cast<OLECHAR*>(as_ole(text.c_str())), LOCALE_USER_DEFAULT, 0, &value);
    if (SUCCEEDED(hr)) return value;
    if (hr != DISP_E_TYPEMISMATCH) return std::nullopt;
    if (auto plain = plainInteger(text)) return plain;
    if (auto number = numberIsNonZero(text)) return *number ? 1 : 0;
    if (equalsIgnoringCase(text, u"true")) return 1;
    if (equalsIgnoringCase(text, u"false")) return 0;
    return std::nullopt;
}

std::optional<std::u16string> variantToText(const VARIANT& value) {
    if (value.vt & VT_BYREF) {
        ole::Variant target;
        if (FAILED(VariantCopyInd(target.get(), const_cast<VARIANT*>(&value)))) return std::nullopt;
        return variantToText(*target.get());
    }
    ole::Bstr text;
    switch (value.vt) {
    case VT_EMPTY:
        return u"";
    case VT_NULL:
        return std::nullopt;
    case VT_I1:
        return digits(static_cast<long long>(static_cast<signed char>(value.cVal)));
    case VT_I2:
        return digits(static_cast<long long>(value.iVal));
    case VT_I4:
        return digits(static_cast<long long>(value.lVal));
    case VT_UI1:
        return digits(static_cast<long long>(value.bVal));
    case VT_UI2:
        return digits(static_cast<long long>(value.uiVal));
    case VT_UI4:
        return digits(static_cast<long long>(value.ulVal));
    case VT_I8:
        return digits(static_cast<long long>(value.llVal));
    case VT_UI8:
        return digits(static_cast<unsigned long long>(value.ullVal));
    case VT_R4:
        return realText(static_cast<double>(value.fltVal));
    case VT_R8:
        return realText(value.dblVal);
    case VT_CY:
        return fromBstr(VarBstrFromCy(value.cyVal, LOCALE_USER_DEFAULT, 0, text.put()), text);
    case VT_DATE:
        return fromBstr(VarBstrFromDate(value.date, LOCALE_USER_DEFAULT, 0, text.put()), text);
    case VT_BOOL:
        return fromBstr(VarBstrFromBool(value.boolVal, LOCALE_USER_DEFAULT, 0, text.put()), text);
    case VT_BSTR:
        return ole::textOf(value.bstrVal);
    default: {
        ole::Variant converted;
        if (FAILED(VariantChangeTypeEx(converted.get(), const_cast<VARIANT*>(&value),
                                       LOCALE_USER_DEFAULT, 0, VT_BSTR)))
            return std::nullopt;
        return ole::textOf(converted.get()->bstrVal);
    }
    }
}

std::optional<LONG> variantToInteger(const VARIANT& value) {
    if (value.vt & VT_BYREF) {
        ole::Variant target;
        if (FAILED(VariantCopyInd(target.get(), const_cast<VARIANT*>(&value)))) return std::nullopt;
        return variantToInteger(*target.get());
    }
    switch (value.vt) {
    case VT_EMPTY:
        return 0;
    case VT_NULL:
        return std::nullopt;
    case VT_I1:
        return static_cast<signed char>(value.cVal);
    case VT_I2:
        return value.iVal;
    case VT_I4:
        return value.lVal;
    case VT_UI1:
        return value.bVal;
    case VT_UI2:
        return value.uiVal;
    // Range checks are ours: some OLE implementations wrap large unsigned values.
    case VT_UI4:
        return roundedLong(static_cast<long double>(value.ulVal));
    case VT_I8:
        return roundedLong(static_cast<long double>(value.llVal));
    case VT_UI8:
        return roundedLong(static_cast<long double>(value.ullVal));
    case VT_R4:
        return roundedLong(value.fltVal);
    case VT_R8:
        return roundedLong(value.dblVal);
    case VT_DATE:
        return roundedLong(value.date);
    case VT_CY: {
        // Exact: the currency is an integer count of ten-thousandths.
        const long long units = value.cyVal.int64;
        long long whole = units / 10000;
        const long long rest = units % 10000;
        if (rest > 5000 || (rest == 5000 && (whole & 1))) ++whole;
        if (rest < -5000 || (rest == -5000 && (whole & 1))) --whole;
        if (whole < std::numeric_limits<LONG>::min() || whole > std::numeric_limits<LONG>::max())
            return std::nullopt;
        return static_cast<LONG>(whole);
    }
    case VT_BOOL:
        return value.boolVal ? -1 : 0;
    case VT_BSTR:
        return textToInteger(ole::textOf(value.bstrVal));
    default: {
        ole::Variant converted;
        if (FAILED(VariantChangeTypeEx(converted.get(), const_cast<VARIANT*>(&value),
                                       LOCALE_USER_DEFAULT, 0, VT_I4)))
            return std::nullopt;
        return converted.get()->lVal;
    }
    }
}

} // namespace nomvex
