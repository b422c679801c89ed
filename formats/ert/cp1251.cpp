#include "cp1251.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace nomvex::ert {
namespace {

// The code page's bytes 0x80..0xBF; 0 where the byte has no character.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

std::optional<unsigned char> encode(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] != 0 && kHighHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

[[noreturn]] void fail(std::string_view origin, int line, const std::string& what) {
    throw SourceError(std::string(origin) + "(" + std::to_string(line) + "): " + what);
}

} // namespace

std::string toWindows1251(std::string_view utf8, std::string_view origin, int firstLine) {
    std::string out;
    out.reserve(utf8.size());
    int line = firstLine;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07;
        } else {
            fail(origin, line, "the text is not valid UTF-8");
        }
        if (i + extra >= utf8.size() && extra > 0)
            fail(origin, line, "the text is not valid UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) fail(origin, line, "the text is not valid UTF-8");
            c = (c << 6) | (next & 0x3F);
        }
        const auto byte = encode(c);
        if (!byte) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            fail(origin, line,
                 "the character " + std::string(code) + " (\"" +
                     std::string(utf8.substr(i, extra + 1)) + "\") has no windows-1251 form");
        }
        out.push_back(static_cast<char>(*byte));
        if (c == '\n') ++line;
        i += extra + 1;
    }
    return out;
}

std::string fromWindows1251(std::string_view ansi, std::string_view origin) {
    std::string out;
    out.reserve(ansi.size() * 2);
    for (char raw : ansi) {
        const auto byte = static_cast<unsigned char>(raw);
        char32_t c = byte;
        if (byte >= 0xC0) {
            c = 0x0410 + (byte - 0xC0);
        } else if (byte >= 0x80) {
            c = kHighHalf[byte - 0x80];
            if (c == 0)
                throw SourceError(std::string(origin) +
                                  ": the byte 0x98 is no windows-1251 character");
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace nomvex::ert
