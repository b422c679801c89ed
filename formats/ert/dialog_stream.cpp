#include "dialog_stream.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "cp1251.h"
#include "list_text.h"

namespace nomvex::ert {
namespace {

using L = ListItem;

// Window styles the designer gives each kind (WS_CHILD | WS_VISIBLE and the
// class's own bits).
constexpr std::uint32_t kStatic = 0x50000000, kButton = 0x5000000B, kEdit = 0x50800000,
                        kCheckBox = 0x50000003, kComboBox = 0x50A00043, kListBox = 0x50A00101,
                        kGroupBox = 0x50000007, kTable = 0x50A00000;
// Edit styles of the multi-line and the password field: the standard
// ES_MULTILINE | ES_AUTOVSCROLL and ES_PASSWORD bits (no sample shows them).
constexpr std::uint32_t kMultiLine = 0x0044, kPassword = 0x0020;
// The control's own flags (parameter 20): colour automatic, multi-line.
constexpr long long kFlagColourAuto = 0x80, kFlagMultiLine = 0x1000;
// Controls' ids in the designer start here, in tab order.
constexpr long long kFirstControlId = 4152;

std::uint32_t style(const Control& c) {
    switch (c.kind) {
    case ControlKind::Label:
        return kStatic;
    case ControlKind::Button:
        return kButton;
    case ControlKind::Edit:
        return kEdit | (c.multiLine ? kMultiLine : 0) | (c.password ? kPassword : 0);
    case ControlKind::CheckBox:
        return kCheckBox;
    case ControlKind::ComboBox:
        return kComboBox;
    case ControlKind::ListBox:
        return kListBox;
    case ControlKind::ValueTable:
        return kTable;
    case ControlKind::GroupFrame:
        return kGroupBox;
    }
    return kStatic;
}

std::string typeLetter(ValueType type) {
    switch (type) {
    case ValueType::String:
        return "S";
    case ValueType::Number:
        return "N";
    case ValueType::Date:
        return "D";
    case ValueType::None:
        break;
    }
    return "U";
}

// A check box holds a number of one digit; the list kinds hold values of no
// fixed type.
void effectiveType(const Control& c, ValueType& type, int& length, int& precision) {
    type = c.type, length = c.length, precision = c.precision;
    if (c.kind == ControlKind::CheckBox) type = ValueType::Number, length = 1, precision = 0;
    if (c.kind == ControlKind::ComboBox || c.kind == ControlKind::ListBox ||
        c.kind == ControlKind::ValueTable || c.kind == ControlKind::Button ||
        c.kind == ControlKind::GroupFrame)
        type = ValueType::None, length = 0, precision = 0;
}

[[noreturn]] void fail(std::string_view origin, int line, const std::string& what) {
    throw SourceError(std::string(origin) + "(" + std::to_string(line) + "): " + what);
}

std::vector<L> font(const Dialog& d, long long weight, std::string_view origin) {
    return {L::value(d.fontHeight),
            L::value(0),
            L::value(0),
            L::value(0),
            L::value(weight),
            L::value(0),
            L::value(0),
            L::value(0),
            L::value(d.charset),
            L::value(1),
            L::value(2),
            L::value(1),
            L::value(34),
            L::value(toWindows1251(d.fontFace, origin, d.sourceLine))};
}

L frame(const Dialog& d, std::string_view origin) {
    std::vector<L> p = font(d, 400, origin);
    for (auto v : {L::value(d.width), L::value(d.height),
                   L::value(toWindows1251(d.caption, origin, d.sourceLine)), L::value(""),
                   L::value(""), L::value(0), L::value(""), L::value(1), L::value(1), L::value(6),
                   L::value(25), L::value(-1), L::value(0), L::value(0)})
        p.push_back(v);
    std::vector<L> layers{L::value(0)};
    for (std::size_t i = 0; i < d.layers.size(); ++i)
        layers.push_back(L::list({L::value(toWindows1251(d.layers[i], origin, d.sourceLine)),
                                  L::value(i == 0 ? 1 : 0)}));
    p.push_back(L::list(std::move(layers)));
    p.push_back(L::value(1)); // tool bar
    p.push_back(L::value(1)); // resizable
    return L::list({L::value("Frame"), L::list(std::move(p))});
}

std::string formula(const Control& c, std::string_view origin) {
    if (!c.action.empty() && !c.onChange.empty() && c.action != c.onChange)
        fail(origin, c.sourceLine,
             "the control \"" + c.name +
                 "\" has both an action and an on-change action; a 7.7 dialog holds one formula "
                 "per control");
    return c.action.empty() ? c.onChange : c.action;
}

L control(const Dialog& d, const Control& c, long long id, std::string_view origin) {
    if (std::find(d.layers.begin(), d.layers.end(), c.layer) == d.layers.end())
        fail(origin, c.sourceLine,
             "the control's layer \"" + c.layer + "\" is not a layer of the dialog");
    ValueType type;
    int length, precision;
    effectiveType(c, type, length, precision);
    const auto text = [&](const std::string& s) {
        return L::value(toWindows1251(s, origin, c.sourceLine));
    };
    long long flags = c.kind == ControlKind::Label ? kFlagColourAuto : 0;
    if (c.multiLine) flags |= kFlagMultiLine;
    std::vector<L> p{text(c.caption),
                     L::value(std::string(controlClass(c))),
                     L::value(static_cast<long long>(style(c))),
                     L::value(c.left),
                     L::value(c.top),
                     L::value(c.width),
                     L::value(c.height),
                     L::value(0),
                     L::value(0),
                     L::value(id),
                     L::value(""),
                     text(formula(c, origin)),
                     text(c.name),
                     L::value(c.kind == ControlKind::Button ? -1 : 0),
                     L::value(typeLetter(type)),
                     L::value(length),
                     L::value(precision),
                     L::value(0),
                     L::value(0),
                     L::value(flags),
                     L::value(""),
                     L::value(""),
                     L::value(""),
                     L::value(0)};
    // A control that keeps the dialog's font stores only its height and face.
    p.push_back(L::value(d.fontHeight));
    for (int i = 0; i < 12; ++i)
        p.push_back(L::value(0));
    p.push_back(text(d.fontFace));
    for (auto v :
         {L::value(-1), L::value(-1), L::value(0), text(c.layer), L::value("{\"0\",\"0\"}")})
        p.push_back(v);
    return L::list(std::move(p));
}

} // namespace

std::string_view controlClass(const Control& c) {
    switch (c.kind) {
    case ControlKind::Label:
        return "STATIC";
    case ControlKind::Button:
        return "BUTTON";
    case ControlKind::Edit:
        return c.type == ValueType::Date ? "BMASKED" : "1CEDIT";
    case ControlKind::CheckBox:
        return "CHECKBOX";
    case ControlKind::ComboBox:
        return "COMBOBOX";
    case ControlKind::ListBox:
        return "LISTBOX";
    case ControlKind::ValueTable:
        return "TABLE";
    case ControlKind::GroupFrame:
        return "1CGROUPBOX";
    }
    return "STATIC";
}

std::string dialogStream(const Dialog& dialog, std::string_view origin) {
    if (dialog.layers.empty()) fail(origin, dialog.sourceLine, "the dialog has no layer");
    for (std::size_t i = 0; i < dialog.layers.size(); ++i)
        if (std::find(dialog.layers.begin(), dialog.layers.begin() + i, dialog.layers[i]) !=
            dialog.layers.begin() + i)
            fail(origin, dialog.sourceLine,
                 "the layer \"" + dialog.layers[i] + "\" is described twice");
    std::set<std::string> names;
    for (const auto& c : dialog.controls)
        if (!c.name.empty() && !names.insert(c.name).second)
            fail(origin, c.sourceLine, "a second control is named \"" + c.name + "\"");
    std::vector<L> controls{L::value("Controls")};
    long long id = kFirstControlId;
    for (const auto& c : dialog.controls)
        controls.push_back(control(dialog, c, id++, origin));
    const L root =
        L::list({L::value("Dialogs"), frame(dialog, origin), L::list(std::move(controls)),
                 L::list({L::value("Cnt_Ver"), L::value("10001")})});
    // The designer ends the text with two blanks, inside its length.
    const std::string text = renderList(root) + "  ";
    return lengthPrefix(text.size()) + text;
}

} // namespace nomvex::ert
