#include "text/utf.h"

namespace nomvex::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Calls emit with each character of the UTF-8 text. Whatever is not UTF-8
// gives one U+FFFD per maximal subpart (a byte that starts nothing, or the
// longest start of a sequence that breaks off), as the Unicode Standard
// recommends and Windows converts: a cut-off character costs one U+FFFD and
// never swallows the character after it.
template <typename Emit> void decodeUtf8(std::string_view in, Emit emit) {
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i++]);
        if (lead < 0x80) {
            emit(lead);
            continue;
        }
        int missing = 0;
        char32_t c = 0;
        // The second byte's range excludes overlong forms, surrogates and
        // whatever lies beyond U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            missing = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            missing = 2;
            c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            missing = 3;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            emit(kReplacement);
            continue;
        }
        for (; missing > 0 && i < in.size(); --missing, ++i) {
            const auto next = static_cast<unsigned char>(in[i]);
            if (next < low || next > high) break;
            c = (c << 6) | (next & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        emit(missing == 0 ? c : kReplacement);
    }
}

template <typename Unit> void appendUtf16(std::basic_string<Unit>& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (c >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<Unit>(c));
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A UTF-16 unit sequence as UTF-8; a surrogate without its partner becomes
// U+FFFD and the unit after it is read afresh.
template <typename Unit> std::string utf16ToUtf8(std::basic_string_view<Unit> in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = static_cast<char16_t>(in[i]);
        const char32_t next = i + 1 < in.size() ? static_cast<char16_t>(in[i + 1]) : 0;
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if (isSurrogate(c)) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

// Reserving the input's length suffices (a character never takes more units
// than bytes), so the text is never moved: a password converted here leaves
// no copy behind in a released buffer.
std::u16string fromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&out](char32_t c) { appendUtf16(out, c); });
    return out;
}

std::wstring wideFromUtf8(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&out](char32_t c) {
        if constexpr (kWideIsUtf16)
            appendUtf16(out, c);
        else
            out.push_back(static_cast<wchar_t>(c));
    });
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    return utf16ToUtf8(utf16);
}

std::string toUtf8(std::wstring_view wide) {
    if constexpr (kWideIsUtf16) {
        return utf16ToUtf8(wide);
    } else {
        std::string out;
        out.reserve(wide.size());
        for (const wchar_t unit : wide) {
            // A negative wchar_t lands beyond U+10FFFF too.
            const auto c = static_cast<char32_t>(unit);
            appendUtf8(out, isSurrogate(c) || c > 0x10FFFF ? kReplacement : c);
        }
        return out;
    }
}

std::u16string_view trimControls(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ')
        text.remove_suffix(1);
    return text;
}

} // namespace nomvex::text
