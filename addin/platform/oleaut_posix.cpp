// OLE Automation subset for systems without COM: BSTR, VARIANT, SAFEARRAY
// and the conversions the add-in's parameter rules rely on, with Windows'
// results for the "user default locale" (compat::userLocale()).

#include "platform/com_posix.h"
#include "platform/compat_posix.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

extern "C" {
// The extern declarations in com_posix.h give these constants external linkage. Without them a
// const at namespace scope would be local to this file and other modules would not link.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_IErrorLog = {
    0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

namespace {

// Raised after a successful allocation and lowered on free, so a test can compare the count before
// and after a call. Atomic because strings may be made on several threads.
std::atomic<std::size_t> g_liveStrings{0};
std::atomic<std::size_t> g_liveArrays{0};

std::mutex g_localeMutex;
nomvex::compat::Locale g_locale;

// Widens byte by byte. The step through unsigned char keeps a byte above 127 from being
// sign-extended into a wrong code unit.
std::u16string ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

// The caller owns the string put in out. When the allocation fails, out is null and the result is
// E_OUTOFMEMORY.
HRESULT newString(const std::u16string& text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Rounds to the nearest integer, halves to the even neighbour (the OLE rule).
bool roundToLong(double value, LONG* out) {
    // NaN must be caught first: it passes both range comparisons below, and casting it to an
    // integer is undefined.
    if (std::isnan(value)) return false;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The range is checked after rounding, so 2147483647.4 still fits, while 2147483647.5 rounds
    // to 2147483648 and is refused. out is not touched on refusal.
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return false;
    *out = static_cast<LONG>(rounded);
    return true;
}

// digits is the number of significant digits: callers pass 7 for a float and 15 for a double,
// which hides binary noise, so 0.1 reads "0,1" with the default locale. %G drops trailing zeros
// and turns to an exponent for large values: 1e15 with 15 digits gives "1E+15".
std::u16string formatDouble(double value, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    std::u16string out = ascii(buffer);
    const char16_t separator = nomvex::compat::userLocale().decimalSeparator;
    for (auto& c : out)
        if (c == u'.') c = separator;
    return out;
}

// value counts ten-thousandths. 10050 splits into 1 and 50; 50 is padded to "0050", loses its
// trailing zero and gives "1,005" with the default locale. A whole amount gets no separator.
std::u16string formatCurrency(LONGLONG value) {
    const bool negative = value < 0;
    // Work in unsigned so the most negative value has a magnitude too.
    const ULONGLONG magnitude =
        negative ? ULONGLONG(0) - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
    std::u16string out = negative ? u"-" : u"";
    out += ascii(std::to_string(magnitude / 10000).c_str());
    ULONGLONG fraction = magnitude % 10000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // Without the leading zeros a fraction of 50 would read as five tenths instead of five
        // thousandths.
        digits.insert(0, 4 - digits.size(), '0');
        // Ends before the string is empty, because a nonzero fraction has a nonzero digit.
        while (digits.back() == '0')
            digits.pop_back();
        out += nomvex::compat::userLocale().decimalSeparator;
        out += ascii(digits.c_str());
    }
    return out;
}

// Days since 1899-12-30 to a civil date.
void civilFromDays(long long days, int* year, int* month, int* day) {
    // Shifts the count to start at 1 March of year 0. With years that begin in March the leap day
    // comes last, so month lengths need no leap-year case. Day 0 gives z = 693899, which the steps
    // below turn into 30 December 1899.
    long long z = days - 25569 + 719468; // 1970-01-01 is OLE day 25569
    // The calendar repeats every 400 years, or 146097 days. Subtracting 146096 for negative z
    // makes the division round down instead of toward zero, so doe stays within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days already passed, so that dividing by 365 gives the year within the
    // era, 0 to 399. For day 0, doe is 109511 and yoe is 299.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0; 153 days is the length of each five-month run such as March
    // to July. For day 0, doy is 304 and mp is 9, which is December. January and February are 10
    // and 11 and belong to the next civil year.
    const long long mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// Works on runs of one repeated letter, whose length sets the minimum width: with "dd.MM.yyyy", 5
// March 2024 gives "05.03.2024". Characters without a case of their own are copied as they stand,
// and months are always numbers, never names.
std::u16string applyPattern(const std::u16string& pattern, int year, int month, int day, int hour,
                            int minute, int second) {
    std::u16string out;
    auto number = [&](int value, int width) {
        std::string digits = std::to_string(value);
        // Pads but never cuts, so a single H still prints 12 in full.
        if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
        out += ascii(digits.c_str());
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case u'y':
            // Three or more letters give the full year, fewer give its last two digits: 2024
            // becomes "24".
            number(run >= 3 ? year : year % 100, run >= 3 ? 4 : 2);
            break;
        case u'M':
            number(month, static_cast<int>(run));
            break;
        case u'd':
            number(day, static_cast<int>(run));
            break;
        case u'H':
            number(hour, static_cast<int>(run));
            break;
        case u'm':
            number(minute, static_cast<int>(run));
            break;
        case u's':
            number(second, static_cast<int>(run));
            break;
        default:
            out.append(run, c);
            break;
        }
        // Skips the whole run; stepping by one would print a "dd" field twice.
        i += run;
    }
    return out;
}

// VarParseNumFromStr's common forms: blanks, a sign, digits with the
// locale's group separators, the locale's decimal separator, an exponent.
HRESULT parseLocaleNumber(const OLECHAR* text, double* out) {
    const auto& locale = nomvex::compat::userLocale();
    const std::u16string s = text ? text : u"";
    std::size_t i = 0;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0'; };
    // A blank that is also the group separator is not skipped here, so by default a leading
    // no-break space makes the text fail.
    while (i < s.size() && blank(s[i]) && s[i] != locale.thousandSeparator)
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    std::string number;
    bool digits = false;
    while (i < s.size()) {
        if (s[i] >= u'0' && s[i] <= u'9') {
            number.push_back(static_cast<char>(s[i++]));
            // Accepted only between two digits, but group sizes are not checked, so separators at
            // uneven places pass too.
            digits = true;
        } else if (digits && s[i] == locale.thousandSeparator && i + 1 < s.size() &&
                   s[i + 1] >= u'0' && s[i + 1] <= u'9') {
            ++i;
        } else {
            break;
        }
    }
    if (i < s.size() && s[i] == locale.decimalSeparator) {
        ++i;
        // strtod gets a point, whatever separator the locale uses. Digits may be absent on one
        // side: "5," gives 5 and ",5" gives 0.5.
        number.push_back('.');
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            number.push_back(static_cast<char>(s[i++]));
            digits = true;
        }
    }
    // A sign or separator alone is not a number. This must precede the exponent, or "e5" would
    // pass.
    if (!digits) return DISP_E_TYPEMISMATCH;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            exponent.push_back(static_cast<char>(s[j++]));
        const std::size_t first = j;
        while (j < s.size() && s[j] >= u'0' && s[j] <= u'9')
            exponent.push_back(static_cast<char>(s[j++]));
        // An exponent letter needs at least one digit after it: "1e" is refused, "1e5" is 100000.
        if (j == first) return DISP_E_TYPEMISMATCH;
        number += exponent;
        i = j;
    }
    while (i < s.size() && blank(s[i]))
        ++i;
    // Anything but blanks after the number fails the whole text; "12 kg" does not become 12.
    if (i != s.size()) return DISP_E_TYPEMISMATCH;
    double value = std::strtod(number.c_str(), nullptr);
    if (std::isinf(value)) return DISP_E_OVERFLOW;
    *out = negative ? -value : value;
    return S_OK;
}

// DECIMAL: a 96-bit magnitude, a power-of-ten scale and a sign.
long double decimalValue(const DECIMAL& d) {
    // The factor is two to the 64th power, the weight of Hi32. Floating point is enough here
    // because the result is rounded to a LONG; decimalText works on integers to keep all digits.
    long double value = static_cast<long double>(d.Hi32) * 18446744073709551616.0L +
                        static_cast<long double>(d.Lo64);
    for (int i = 0; i < d.scale; ++i)
        value /= 10;
    return (d.sign & DECIMAL_NEG) ? -value : value;
}

std::u16string decimalText(const DECIMAL& d) {
    // Long division of the 96-bit magnitude by ten, digit by digit.
    std::uint32_t parts[3] = {d.Hi32, static_cast<std::uint32_t>(d.Lo64 >> 32),
                              static_cast<std::uint32_t>(d.Lo64)};
    std::string digits;
    // Runs at least once, so a zero magnitude gives "0" and not an empty text.
    do {
        std::uint64_t remainder = 0;
        for (auto& part : parts) {
            // The remainder is at most 9, so the quotient always fits back into 32 bits.
            const std::uint64_t current = (remainder << 32) | part;
            part = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    } while (parts[0] || parts[1] || parts[2]);
    if (d.scale > 0) {
        // Makes sure a digit stands before the point: magnitude 5 with scale 2 becomes "005", then
        // "0.05".
        if (digits.size() <= d.scale) digits.insert(0, d.scale - digits.size() + 1, '0');
        digits.insert(digits.size() - d.scale, 1, '.');
        // Trims the fraction only, since the loop stops at the point: "1.500" becomes "1.5", and
        // "100.00" becomes "100." and then "100".
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    // Checked after trimming, so a negative zero prints without a minus.
    std::u16string out = (d.sign & DECIMAL_NEG) && digits != "0" ? u"-" : u"";
    for (char c : digits)
        out.push_back(c == '.' ? nomvex::compat::userLocale().decimalSeparator : char16_t(c));
    return out;
}

// Zero marks a type that cannot be an array element here; SafeArrayCreateVector then returns null.
std::size_t elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// Works only on arrays from SafeArrayCreateVector, which stores the type four bytes before the
// record.
VARTYPE arrayType(const SAFEARRAY* array) {
    // Like Windows, the element type is kept just before the record.
    return reinterpret_cast<const VARTYPE*>(array)[-2];
}

} // namespace

namespace nomvex::compat {

const Locale& userLocale() {
    std::lock_guard lock(g_localeMutex);
    return g_locale;
}
void setUserLocale(const Locale& locale) {
    std::lock_guard lock(g_localeMutex);
    g_locale = locale;
}
std::size_t liveStrings() {
    return g_liveStrings.load();
}
std::size_t liveArrays() {
    return g_liveArrays.load();
}

} // namespace nomvex::compat

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

// One block holds a 4-byte length, the text and a zero; the pointer returned is to the text. "ab"
// takes 10 bytes with a length of 4. A null text gives a zero-filled string of the asked length.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Keeps the byte count within the 32-bit prefix and length + 1 from wrapping round.
    if (length > (std::numeric_limits<UINT>::max() - 8) / sizeof(OLECHAR)) return nullptr;
    auto* block = static_cast<std::uint32_t*>(
        std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    block[0] = length * sizeof(OLECHAR);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 1);
    if (text)
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    else
        std::memset(chars, 0, length * sizeof(OLECHAR));
    chars[length] = 0;
    ++g_liveStrings;
    return chars;
}

// Steps back over the length prefix to the address that malloc returned, so it accepts only
// pointers from SysAllocStringLen or SysAllocString. Null is ignored and not counted.
void SysFreeString(BSTR text) {
    if (!text) return;
    --g_liveStrings;
    std::free(reinterpret_cast<std::uint32_t*>(text) - 1);
}

// Reads the prefix instead of searching for a zero, so embedded zeros count. A null BSTR has
// length 0, like an empty one.
UINT SysStringLen(BSTR text) {
    return text ? reinterpret_cast<std::uint32_t*>(text)[-1] / sizeof(OLECHAR) : 0;
}

void VariantInit(VARIANT* v) {
    // All zero bytes mean VT_EMPTY.
    std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Like Windows, a type that no VARIANT can hold is refused, not cleared.
    const VARTYPE base = v->vt & VT_TYPEMASK;
    if ((base > VT_UINT && base != VT_RECORD) || base == 15 ||
        (v->vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) != 0)
        return DISP_E_BADVARTYPE;
    // A by-reference value only points at someone else's data, so nothing is released for it.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            SafeArrayDestroy(v->parray);
        } else {
            switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal) v->punkVal->Release();
                break;
            default:
                break;
            }
        }
    }
    VariantInit(v);
    return S_OK;
}

// Gives dest a copy of its own: a new string, or one more reference on an object. By-reference
// values keep the same pointer. dest must be initialised, because its old content is released.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    // Without this, a value copied onto itself would be duplicated and released for nothing.
    if (dest == src) return S_OK;
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            return DISP_E_BADVARTYPE; // no arrays travel as values in this layer
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    // The copy is complete before dest is cleared, so a failed allocation leaves dest as it was,
    // and an object held by both is not released to zero in between. When dest is refused, the new
    // string or reference is given back.
    if (const HRESULT cleared = VariantClear(dest); FAILED(cleared)) {
        if (copy.vt == VT_BSTR && copy.bstrVal != src->bstrVal) SysFreeString(copy.bstrVal);
        if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal)
            copy.punkVal->Release();
        return cleared;
    }
    *dest = copy;
    return S_OK;
}

// Follows VT_BYREF and hands over a copy that no longer depends on the caller's variable. A
// reference to another VARIANT is resolved by recursion, so a chain of references ends in a plain
// value.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    const VARTYPE vt = src->vt & ~VT_BYREF;
    if (vt == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
    if (!src->byref) return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    // Holds borrowed content only: VariantCopy at the end makes the owned copy, so this temporary
    // must not be cleared.
    value.vt = vt;
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        value.bVal = *src->pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        // Types of equal size share one copy of the raw bits; vt still tells how to read them.
        value.iVal = *src->piVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        value.lVal = *src->plVal;
        break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        value.llVal = *src->pllVal;
        break;
    case VT_DECIMAL:
        value.decVal = *src->pdecVal;
        // The store above wrote the DECIMAL's reserved word over vt, so the type is set again.
        value.vt = VT_DECIMAL;
        break;
    case VT_BSTR:
        value.bstrVal = *src->pbstrVal;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        value.punkVal = *src->ppunkVal;
        break;
    // By-reference arrays end here too, because their array flag is still part of vt.
    default:
        return DISP_E_BADVARTYPE;
    }
    return VariantCopy(dest, &value);
}

HRESULT VarBstrFromCy(CY value, LCID, ULONG, BSTR* out) {
    return newString(formatCurrency(value.int64), out);
}

HRESULT VarBstrFromDate(DATE value, LCID, ULONG, BSTR* out) {
    // The negated form also refuses NaN, which fails both comparisons.
    if (!(value > -657435.0 && value < 2958466.0)) return E_INVALIDARG;
    // In an OLE date the whole part is the day and the size of the fraction is the time, also
    // before day 0: -1.25 is day -1 at 06:00, not 18:00.
    const double whole = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - whole) * 86400.0);
    long long days = static_cast<long long>(whole);
    // Rounding to seconds can reach a full day, which would print as hour 24. For 1.999999 the
    // time becomes 86400 and is carried over, giving day 2 without a time.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += value < 0 ? -1 : 1;
    }
    int year = 0, month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    const int hour = static_cast<int>(seconds / 3600);
    const int minute = static_cast<int>(seconds / 60 % 60);
    const int second = static_cast<int>(seconds % 60);
    const auto& locale = nomvex::compat::userLocale();
    std::u16string text;
    // A time on day 0 prints alone, and midnight prints no time: 0.5 gives "12:00:00", 1.0 gives
    // "31.12.1899" and 1.5 gives both with a space between.
    if (days != 0 || seconds == 0)
        text = applyPattern(locale.shortDateFormat, year, month, day, hour, minute, second);
    if (seconds != 0) {
        if (!text.empty()) text += u' ';
        text += applyPattern(locale.timeFormat, year, month, day, hour, minute, second);
    }
    return newString(text, out);
}

// Gives words, unlike VariantChangeTypeEx, which turns the same value into "-1" or "0".
HRESULT VarBstrFromBool(VARIANT_BOOL value, LCID, ULONG, BSTR* out) {
    return newString(value ? u"True" : u"False", out);
}

// Reads a number in the locale's form and rounds it, so "2,5" gives 2 by default. Text that is no
// number and a number out of range give different errors, and out is then unchanged.
HRESULT VarI4FromStr(const OLECHAR* text, LCID, ULONG, LONG* out) {
    double value = 0;
    const HRESULT hr = parseLocaleNumber(text, &value);
    if (FAILED(hr)) return hr;
    return roundToLong(value, out) ? S_OK : DISP_E_OVERFLOW;
}

// Converts in three steps: a flat copy of src, a result built apart, then the replacement of dest.
// Because src is copied first, dest may be the same VARIANT, and a failed conversion leaves dest
// untouched.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    hr = S_OK;
    if (vt == VT_BSTR) {
        result.vt = VT_BSTR;
        switch (value.vt) {
        case VT_EMPTY:
            hr = newString(u"", &result.bstrVal);
            break;
        case VT_BSTR:
            hr = newString(value.bstrVal ? value.bstrVal : u"", &result.bstrVal);
            break;
        case VT_I1:
            // Plain char is unsigned on some systems; the cast makes the byte 200 read as -56 on
            // all of them.
            hr = newString(ascii(std::to_string(static_cast<signed char>(value.cVal)).c_str()),
                           &result.bstrVal);
            break;
        case VT_UI1:
            hr = newString(ascii(std::to_string(value.bVal).c_str()), &result.bstrVal);
            break;
        case VT_I2:
            hr = newString(ascii(std::to_string(value.iVal).c_str()), &result.bstrVal);
            break;
        case VT_UI2:
            hr = newString(ascii(std::to_string(value.uiVal).c_str()), &result.bstrVal);
            break;
        case VT_I4:
        case VT_INT:
            hr = newString(ascii(std::to_string(value.lVal).c_str()), &result.bstrVal);
            break;
        case VT_UI4:
        case VT_UINT:
            hr = newString(ascii(std::to_string(value.ulVal).c_str()), &result.bstrVal);
            break;
        case VT_I8:
            hr = newString(ascii(std::to_string(value.llVal).c_str()), &result.bstrVal);
            break;
        case VT_UI8:
            hr = newString(ascii(std::to_string(value.ullVal).c_str()), &result.bstrVal);
            break;
        case VT_R4:
            hr = newString(formatDouble(value.fltVal, 7), &result.bstrVal);
            break;
        case VT_R8:
            hr = newString(formatDouble(value.dblVal, 15), &result.bstrVal);
            break;
        case VT_CY:
            hr = VarBstrFromCy(value.cyVal, lcid, flags, &result.bstrVal);
            break;
        case VT_DATE:
            hr = VarBstrFromDate(value.date, lcid, flags, &result.bstrVal);
            break;
        case VT_BOOL:
            hr = newString(value.boolVal ? u"-1" : u"0", &result.bstrVal);
            break;
        case VT_DECIMAL:
            hr = newString(decimalText(value.decVal), &result.bstrVal);
            break;
        default:
            hr = DISP_E_TYPEMISMATCH;
            break;
        }
    } else if (vt == VT_I4) {
        result.vt = VT_I4;
        // Shares the rounding and range check for sources that may exceed a LONG or have a
        // fraction.
        auto fromDouble = [&](long double v) {
            return roundToLong(static_cast<double>(v), &result.lVal) ? S_OK : DISP_E_OVERFLOW;
        };
        switch (value.vt) {
        // An empty value is 0, while an empty string goes through the number parser below and
        // fails.
        case VT_EMPTY:
            result.lVal = 0;
            break;
        case VT_BSTR:
            hr = VarI4FromStr(value.bstrVal ? value.bstrVal : u"", lcid, flags, &result.lVal);
            break;
        case VT_I1:
            result.lVal = static_cast<signed char>(value.cVal);
            break;
        case VT_UI1:
            result.lVal = value.bVal;
            break;
        case VT_I2:
            result.lVal = value.iVal;
            break;
        case VT_UI2:
            result.lVal = value.uiVal;
            break;
        case VT_I4:
        case VT_INT:
            result.lVal = value.lVal;
            break;
        case VT_UI4:
        case VT_UINT:
            // The upper half of the unsigned range does not fit: 4294967295 gives DISP_E_OVERFLOW.
            hr = fromDouble(value.ulVal);
            break;
        case VT_I8:
            hr = fromDouble(static_cast<long double>(value.llVal));
            break;
        case VT_UI8:
            hr = fromDouble(static_cast<long double>(value.ullVal));
            break;
        case VT_R4:
            hr = fromDouble(value.fltVal);
            break;
        case VT_R8:
        // DATE is a double in the same union slot, so the day number is rounded like any other
        // double.
        case VT_DATE:
            hr = fromDouble(value.dblVal);
            break;
        case VT_CY:
            // Undoes the currency scale before rounding: 25000 is 2.5 and gives 2.
            hr = fromDouble(static_cast<long double>(value.cyVal.int64) / 10000);
            break;
        case VT_BOOL:
            result.lVal = value.boolVal ? -1 : 0;
            break;
        case VT_DECIMAL:
            hr = fromDouble(decimalValue(value.decVal));
            break;
        // VT_NULL, VT_ERROR and interface pointers have no integer form here.
        default:
            hr = DISP_E_TYPEMISMATCH;
            break;
        }
    } else {
        hr = DISP_E_TYPEMISMATCH;
    }
    VariantClear(&value);
    if (FAILED(hr)) {
        if (result.vt == VT_BSTR) result.bstrVal = nullptr;
        return hr;
    }
    // Releases the old content before the result moves in. The plain assignment passes on
    // ownership, so result is not cleared.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

// Makes two blocks, the record with its hidden type and the elements. Both are zero-filled, so new
// elements are VT_EMPTY, null strings or 0 and can be destroyed at once.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    const std::size_t size = elementSize(vt);
    if (size == 0) return nullptr;
    // Room for the element type before the record, as Windows keeps it.
    constexpr std::size_t header = 16;
    auto* block = static_cast<unsigned char*>(std::calloc(1, header + sizeof(SAFEARRAY)));
    if (!block) return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + header);
    reinterpret_cast<VARTYPE*>(array)[-2] = vt;
    array->cDims = 1;
    array->fFeatures =
        FADF_HAVEVARTYPE | (vt == VT_VARIANT ? FADF_VARIANT : 0) | (vt == VT_BSTR ? FADF_BSTR : 0);
    array->cbElements = static_cast<ULONG>(size);
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    // An empty array still gets room for one element, so a null pvData always means a failed
    // allocation.
    array->pvData = std::calloc(count ? count : 1, size);
    if (!array->pvData) {
        std::free(block);
        return nullptr;
    }
    ++g_liveArrays;
    return array;
}

// Releases what the elements own, then the data, then the block from its true start, 16 bytes
// before the record, which must match the header size in SafeArrayCreateVector.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    const VARTYPE vt = arrayType(array);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
        if (vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(array->pvData) + i);
        if (vt == VT_BSTR) SysFreeString(static_cast<BSTR*>(array->pvData)[i]);
    }
    std::free(array->pvData);
    std::free(reinterpret_cast<unsigned char*>(array) - 16);
    --g_liveArrays;
    return S_OK;
}

static void* elementAt(SAFEARRAY* array, LONG* indices) {
    if (!array || !indices || array->cDims != 1) return nullptr;
    // Taken in 64 bits so that extreme indices cannot overflow. With lower bound 1, index 3 gives
    // offset 2.
    const long long offset = static_cast<long long>(indices[0]) - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= array->rgsabound[0].cElements) return nullptr;
    return static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element) {
    if (!array || !element) return E_INVALIDARG;
    void* slot = elementAt(array, indices);
    if (!slot) return DISP_E_BADINDEX;
    switch (arrayType(array)) {
    case VT_VARIANT: {
        auto* out = static_cast<VARIANT*>(element);
        // Overwrites the caller's VARIANT without releasing it, so it must not own anything yet.
        // The caller then owns the copy.
        VariantInit(out);
        return VariantCopy(out, static_cast<VARIANT*>(slot));
    }
    case VT_BSTR: {
        BSTR source = *static_cast<BSTR*>(slot);
        BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        if (source && !copy) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(element) = copy;
        return S_OK;
    }
    default:
        std::memcpy(element, slot, array->cbElements);
        return S_OK;
    }
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element) {
    if (!array) return E_INVALIDARG;
    void* slot = elementAt(array, indices);
    if (!slot) return DISP_E_BADINDEX;
    switch (arrayType(array)) {
    case VT_VARIANT:
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<VARIANT*>(element));
    case VT_BSTR: {
        auto source = static_cast<BSTR>(element);
        BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        if (source && !copy) return E_OUTOFMEMORY;
        // The old string is freed only after the copy exists, so a failed allocation keeps it, and
        // storing a slot's own string back works.
        SysFreeString(*static_cast<BSTR*>(slot));
        *static_cast<BSTR*>(slot) = copy;
        return S_OK;
    }
    default:
        std::memcpy(slot, element, array->cbElements);
        return S_OK;
    }
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The last valid index, not a count: lower bound 0 with 3 elements gives 2. An empty array gives
// one less than its lower bound, so a loop from lower to upper runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim != 1 || array->cDims != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

} // extern "C"
