// The shell's folder browser.
#pragma once

#include <string>

namespace nomvex::installer {

// The chosen folder's path (no trailing backslash except for a drive root);
// the empty text when the user cancels or picks an item that has no path in
// the file system.
std::wstring BrowseForFolder(const std::wstring& title);

} // namespace nomvex::installer
