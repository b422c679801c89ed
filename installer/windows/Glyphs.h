// The pictures of the two glyph buttons: a check mark for the run button and
// an open door for the close button, each as a normal and a disabled image.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace nomvex::installer {

enum class Glyph { CheckMark, OpenDoor };

// An image list laid out for BCM_SETIMAGELIST (normal, hot, pressed,
// disabled, defaulted, stylus-hot); the caller owns it. scale enlarges the
// 16-pixel art for screens above 96 dpi.
HIMAGELIST MakeButtonGlyphs(Glyph glyph, int scale);

} // namespace nomvex::installer
