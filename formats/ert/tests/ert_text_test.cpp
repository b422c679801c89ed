// The texts of the report file: the code page, the length prefix, the list
// text, the metadata checksum and the refusals of the dialog writer.
#include <gtest/gtest.h>

#include <string>

#include "cp1251.h"
#include "dialog_stream.h"
#include "list_text.h"
#include "streams.h"

namespace nomvex::ert {
namespace {

TEST(Windows1251, EncodesEveryCharacterTheCodePageHas) {
    const struct {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"abc 1;\t\r\n", "abc 1;\t\r\n"},
        {"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
        {"№«»—–…€", "\xB9\xAB\xBB\x97\x96\x85\x88"},
        {"ЂЃђѓЎўЈҐґЄєЇїІі", "\x80\x81\x90\x83\xA1\xA2\xA3\xA5\xB4\xAA\xBA\xAF\xBF\xB2\xB3"},
        {"\xC2\xA0\xC2\xA9\xC2\xB0", "\xA0\xA9\xB0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toWindows1251(c.utf8, "t"), c.expected) << c.utf8;
}

TEST(Windows1251, RefusesWithTheFileAndLine) {
    const struct {
        const char* utf8;
        int firstLine;
        const char* message;
    } cases[] = {
        {"а\nб\nв ✓", 1, "Module.txt(3): the character U+2713 (\"✓\") has no windows-1251 form"},
        {"ok\n😀", 10, "Module.txt(11): the character U+1F600"},
        {"Ä", 1, "Module.txt(1): the character U+00C4"},
        {"x\n\xD0", 1, "Module.txt(2): the text is not valid UTF-8"},
        {"\xFF", 1, "Module.txt(1): the text is not valid UTF-8"},
        {"\xD0\x41", 1, "Module.txt(1): the text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            toWindows1251(c.utf8, "Module.txt", c.firstLine);
            ADD_FAILURE() << "accepted " << c.utf8;
        } catch (const SourceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ModuleText, DropsTheMarkAndBreaksLinesWithCrLf) {
    EXPECT_EQ(moduleText("\xEF\xBB\xBFА\nБ\r\nВ\n", "m"), "\xC0\r\n\xC1\r\n\xC2\r\n");
    EXPECT_EQ(moduleText("", "m"), "");
}

TEST(LengthPrefix, TakesTheShortestForm) {
    const struct {
        std::size_t length;
        std::string expected;
    } cases[] = {
        {0, std::string("\x00", 1)},
        {0xFE, "\xFE"},
        {0xFF, std::string("\xFF\xFF\x00", 3)},
        {0xFFFD, "\xFF\xFD\xFF"},
        {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {0x12345678, "\xFF\xFF\xFF\x78\x56\x34\x12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthPrefix(c.length), c.expected) << c.length;
}

TEST(ListText, QuotesEveryItemAndBreaksBeforeNestedLists) {
    using L = ListItem;
    EXPECT_EQ(
        renderList(L::list({L::value("a\"b"), L::list({L::value(1), L::list()}), L::value("")})),
        "{\"a\"\"b\",\r\n{\"1\",\r\n{}},\"\"}");
    EXPECT_EQ(renderList(L::list({L::list({L::value("x")})})), "{\r\n{\"x\"}}");
}

TEST(MetadataChecksum, IgnoresLineBreaksOnlyOutsideQuotes) {
    // Worked by hand from the rule: one byte 'A' (65) at index 0 gives
    // b0 = 65 % 11 = 10, b1 = 65 % 3 = 2, b2 = 65 % 7 = 2, b3 = 65.
    EXPECT_EQ(metadataChecksum("A"), 10u | 2u << 8 | 2u << 16 | 65u << 24);
    EXPECT_EQ(metadataChecksum("{\r\n\"a\"}"), metadataChecksum("{\"a\"}"));
    EXPECT_NE(metadataChecksum("{\"a\r\n\"}"), metadataChecksum("{\"a\"}"));
    // A byte above 0x7F counts as a negative char: 'я' (0xFF) is -1.
    EXPECT_EQ(metadataChecksum("\xFF"), 0xFFu << 24 | 0xFFu << 16 | 0xFFu << 8 | 0xFFu);
}

TEST(DialogStream, RefusesWhatADialogCannotHold) {
    Dialog base;
    base.width = 100, base.height = 50;
    base.layers = {"Основной"};
    Control button;
    button.kind = ControlKind::Button;
    button.name = "Кнопка1";
    button.layer = "Основной";
    button.sourceLine = 7;

    auto unknownLayer = base;
    unknownLayer.controls.push_back(button);
    unknownLayer.controls.back().layer = "Другой";
    auto twoActions = base;
    twoActions.controls.push_back(button);
    twoActions.controls.back().action = "А()";
    twoActions.controls.back().onChange = "Б()";
    auto noLayer = base;
    noLayer.layers.clear();
    auto twoLayers = base;
    twoLayers.layers.push_back("Основной");
    auto twoNames = base;
    twoNames.controls = {button, button};
    twoNames.controls.back().sourceLine = 9;
    const struct {
        Dialog dialog;
        const char* message;
    } cases[] = {
        {unknownLayer, "D.xml(7): the control's layer \"Другой\" is not a layer of the dialog"},
        {twoActions, "D.xml(7): the control \"Кнопка1\" has both an action and an on-change"},
        {noLayer, "D.xml(1): the dialog has no layer"},
        {twoLayers, "D.xml(1): the layer \"Основной\" is described twice"},
        {twoNames, "D.xml(9): a second control is named \"Кнопка1\""},
    };
    for (const auto& c : cases) {
        try {
            dialogStream(c.dialog, "D.xml");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const SourceError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(DialogStream, ChoosesTheDesignerClassOfEachKind) {
    const struct {
        ControlKind kind;
        ValueType type;
        const char* expected;
    } cases[] = {
        {ControlKind::Label, ValueType::None, "STATIC"},
        {ControlKind::Label, ValueType::String, "STATIC"},
        {ControlKind::Button, ValueType::None, "BUTTON"},
        {ControlKind::Edit, ValueType::String, "1CEDIT"},
        {ControlKind::Edit, ValueType::Number, "1CEDIT"},
        {ControlKind::Edit, ValueType::Date, "BMASKED"},
        {ControlKind::CheckBox, ValueType::None, "CHECKBOX"},
        {ControlKind::ComboBox, ValueType::None, "COMBOBOX"},
        {ControlKind::ListBox, ValueType::None, "LISTBOX"},
        {ControlKind::ValueTable, ValueType::None, "TABLE"},
        {ControlKind::GroupFrame, ValueType::None, "1CGROUPBOX"},
    };
    for (const auto& c : cases) {
        Control control;
        control.kind = c.kind;
        control.type = c.type;
        EXPECT_EQ(controlClass(control), c.expected);
    }
}

} // namespace
} // namespace nomvex::ert
