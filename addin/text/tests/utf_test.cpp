#include "text/utf.h"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace nomvex::text {
namespace {

using namespace std::string_view_literals;

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// The same units as a wide string: the UTF-16 form where wchar_t is 16-bit
// (Windows), the UTF-32 one where it is 32-bit.
std::wstring wide(std::u16string_view utf16, std::u32string_view utf32) {
    if constexpr (kWideIsUtf16)
        return std::wstring(utf16.begin(), utf16.end());
    else
        return std::wstring(utf32.begin(), utf32.end());
}

// Texts that are valid in every form, so each conversion is checked both ways.
struct Text {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
    std::u32string_view utf32;
};

const Text kTexts[] = {
    {"empty", ""sv, u""sv, U""sv},
    {"ASCII", "Nomvex 1.0, <data/>"sv, u"Nomvex 1.0, <data/>"sv, U"Nomvex 1.0, <data/>"sv},
    {"Cyrillic (2 bytes)", "СМС успешно отправлены"sv, u"СМС успешно отправлены"sv,
     U"СМС успешно отправлены"sv},
    {"3 bytes", "\xE2\x82\xAC \xEF\xBF\xBF"sv, u"\x20AC \xFFFF"sv, U"\x20AC \xFFFF"sv},
    {"4 bytes, a surrogate pair in UTF-16", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"sv,
     u"\xD83D\xDE00 \xDBFF\xDFFF"sv, U"\x1F600 \x10FFFF"sv},
    {"the bounds of each length and of the surrogates",
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80"sv,
     u"\x7F\x80\x7FF\x800\xD7FF\xE000\xD800\xDC00"sv, U"\x7F\x80\x7FF\x800\xD7FF\xE000\x10000"sv},
    {"an embedded zero is kept", "a\0b"sv, u"a\0b"sv, U"a\0b"sv},
};

TEST(Utf, ValidTextsConvertBothWays) {
    for (const Text& row : kTexts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fromUtf8(row.utf8), row.utf16);
        EXPECT_EQ(toUtf8(row.utf16), row.utf8);
        EXPECT_EQ(wideFromUtf8(row.utf8), wide(row.utf16, row.utf32));
        EXPECT_EQ(toUtf8(wide(row.utf16, row.utf32)), row.utf8);
    }
}

// Bytes that are not UTF-8: one U+FFFD for each byte that starts nothing and
// for each sequence that breaks off, the bytes after it read afresh.
struct Broken {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
    std::u32string_view utf32;
};

const Broken kBroken[] = {
    {"a lone continuation byte", "a\x80z"sv, u"a\xFFFDz"sv, U"a\xFFFDz"sv},
    {"bytes that never start a character", "\xC0\xC1\xF5\xF8\xFF"sv,
     u"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"sv, U"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"sv},
    {"overlong '/' in 2 bytes", "\xC0\xAF"sv, u"\xFFFD\xFFFD"sv, U"\xFFFD\xFFFD"sv},
    {"overlong in 3 bytes", "\xE0\x80\xAF"sv, u"\xFFFD\xFFFD\xFFFD"sv, U"\xFFFD\xFFFD\xFFFD"sv},
    {"overlong in 4 bytes", "\xF0\x8F\xBF\xBF"sv, u"\xFFFD\xFFFD\xFFFD\xFFFD"sv,
     U"\xFFFD\xFFFD\xFFFD\xFFFD"sv},
    {"an encoded surrogate", "\xED\xA0\x80"sv, u"\xFFFD\xFFFD\xFFFD"sv, U"\xFFFD\xFFFD\xFFFD"sv},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80"sv, u"\xFFFD\xFFFD\xFFFD\xFFFD"sv,
     U"\xFFFD\xFFFD\xFFFD\xFFFD"sv},
    {"Cyrillic cut off at the end", "\xD0\x9F\xD1"sv, u"П\xFFFD"sv, U"П\xFFFD"sv},
    {"4 bytes cut off at the end", "x\xF0\x9F\x98"sv, u"x\xFFFD"sv, U"x\xFFFD"sv},
    {"3 bytes cut off before ASCII", "\xE2\x82z"sv, u"\xFFFDz"sv, U"\xFFFDz"sv},
    {"4 bytes cut off before Cyrillic", "\xF0\x9F\xD0\x9F"sv, u"\xFFFDП"sv, U"\xFFFDП"sv},
    {"a lead byte before a lead byte", "\xC3\xC3\xA9"sv, u"\xFFFD\x00E9"sv, U"\xFFFD\x00E9"sv},
};

TEST(Utf, BrokenUtf8BecomesReplacementCharacters) {
    for (const Broken& row : kBroken) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fromUtf8(row.utf8), row.utf16);
        EXPECT_EQ(wideFromUtf8(row.utf8), wide(row.utf16, row.utf32));
    }
}

// Units that are no character: each becomes U+FFFD (EF BF BD), and the unit
// after an unpaired surrogate is read afresh.
struct Unpaired {
    const char* name;
    std::u16string_view utf16;
    std::string_view utf8;
};

const Unpaired kUnpaired[] = {
    {"a high surrogate at the end", u"x\xD800"sv, "x\xEF\xBF\xBD"sv},
    {"a low surrogate alone", u"\xDC00x"sv, "\xEF\xBF\xBDx"sv},
    {"a high surrogate before ASCII", u"\xD83Dz"sv, "\xEF\xBF\xBDz"sv},
    {"a pair the wrong way round", u"\xDE00\xD83D"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"a high surrogate before a pair", u"\xD800\xD83D\xDE00"sv, "\xEF\xBF\xBD\xF0\x9F\x98\x80"sv},
    {"a high surrogate before Cyrillic", u"\xDBFFЖ"sv, "\xEF\xBF\xBD\xD0\x96"sv},
};

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
    for (const Unpaired& row : kUnpaired) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf8(row.utf16), row.utf8);
        if constexpr (kWideIsUtf16) {
            EXPECT_EQ(toUtf8(std::wstring(row.utf16.begin(), row.utf16.end())), row.utf8);
        }
    }
}

// A 32-bit wchar_t holds UTF-32: a surrogate is no character there, not even
// in a pair, and neither is anything beyond U+10FFFF.
TEST(Utf, Utf32WideTextReplacesWhatIsNoCharacter) {
    if constexpr (kWideIsUtf16) GTEST_SKIP() << "wchar_t is UTF-16 here";
    const Unpaired kNoCharacter[] = {
        {"a surrogate", u"x\xD800", "x\xEF\xBF\xBD"},
        {"a UTF-16 pair", u"\xD83D\xDE00", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Unpaired& row : kNoCharacter) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toUtf8(std::wstring(row.utf16.begin(), row.utf16.end())), row.utf8);
    }
    const std::wstring beyond = {L'a', static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    EXPECT_EQ(toUtf8(beyond), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf, TrimControlsRemovesUpToSpaceAtBothEnds) {
    const std::pair<std::u16string_view, std::u16string_view> rows[] = {
        {u"", u""},
        {u" \t\r\n", u""},
        {u"\x01user\x1F", u"user"},
        {u"  a b  ", u"a b"},
        {u"\x00A0x\x00A0", u"\x00A0x\x00A0"}, // no-break space is text
        {u"Пароль", u"Пароль"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(trimControls(in), out) << toUtf8(in);
}

} // namespace
} // namespace nomvex::text
