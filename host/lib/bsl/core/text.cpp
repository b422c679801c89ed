#include "bsl/core/text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <stdexcept>

namespace bsl {
namespace {

// Case mapping comes from the C library's UTF-8 locale, opened once.
class Utf8Locale {
public:
    Utf8Locale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (!loc_) throw std::runtime_error("locale C.UTF-8 is not available");
    }
    ~Utf8Locale() { freelocale(loc_); }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    locale_t get() const { return loc_; }

private:
    locale_t loc_;
};

locale_t utf8Locale() {
    static Utf8Locale loc;
    return loc.get();
}

} // namespace

Str fromUtf8(std::string_view s) {
    Str out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        if (i + static_cast<size_t>(extra) >= s.size()) {
            out += U'\uFFFD';
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string toUtf8(StrView s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

char32_t toUpper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8Locale()));
}

char32_t toLower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8Locale()));
}

Str upper(StrView s) {
    Str r(s);
    for (auto& c : r)
        c = toUpper(c);
    return r;
}

Str lower(StrView s) {
    Str r(s);
    for (auto& c : r)
        c = toLower(c);
    return r;
}

Str foldName(StrView name) {
    Str r(name);
    for (auto& c : r)
        c = toUpper(c);
    return r;
}

bool sameName(StrView a, StrView b) {
    return a.size() == b.size() && foldName(a) == foldName(b);
}

bool isBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x0B ||
           c == 0x0C;
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return iswalpha_l(static_cast<wint_t>(c), utf8Locale()) != 0;
}

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace bsl
