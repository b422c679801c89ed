// "Dialog Stream": the dialog in the 7.7 designer's own format (docs/ert.md).
#pragma once

#include <string>
#include <string_view>

#include "dialog.h"

namespace nomvex::ert {

// The stream's bytes: the length prefix and the list text in windows-1251.
// Throws SourceError naming `origin` and a control's line when the dialog
// cannot be written (a control on an unknown layer, a text the code page
// lacks, two different actions on one control).
std::string dialogStream(const Dialog& dialog, std::string_view origin);

// The designer's name of a control kind (STATIC, BUTTON, 1CEDIT…).
std::string_view controlClass(const Control& control);

} // namespace nomvex::ert
