// The dialog a 7.7 report file carries, as the writer takes it: the window
// (caption, size, font), its layers and its controls. It is independent of
// how the sources are read; a reader of the source folder fills it.
#pragma once

#include <string>
#include <vector>

namespace nomvex::ert {

enum class ControlKind { Label, Button, Edit, CheckBox, ComboBox, ListBox, ValueTable, GroupFrame };

enum class ValueType { None, String, Number, Date };

struct Control {
    ControlKind kind = ControlKind::Label;
    std::string name;    // the form attribute it edits (its identifier); may be empty
    std::string caption; // UTF-8
    std::string layer;   // one of the dialog's layers
    int left = 0, top = 0, width = 0, height = 0; // the designer's dialog units
    ValueType type = ValueType::None;
    int length = 0;       // string length (0 unlimited) or number digits
    int precision = 0;    // number fraction digits
    std::string action;   // run when pressed, clicked or chosen
    std::string onChange; // run when the value changed
    bool password = false;
    bool multiLine = false;
    int sourceLine = 0; // where the control is described, for errors

    bool operator==(const Control&) const = default;
};

struct Dialog {
    std::string caption;
    int width = 0, height = 0;
    std::string fontFace = "MS Sans Serif";
    int fontHeight = -11;
    int charset = 204;
    std::vector<std::string> layers; // the first is shown when the dialog opens
    std::vector<Control> controls;
    int sourceLine = 1; // where the window is described, for errors

    bool operator==(const Dialog&) const = default;
};

} // namespace nomvex::ert
