/*
 * Shows the shell's folder dialog from the desktop down and turns the chosen item into a path,
 * with empty text for every way of not getting one.
 */
#include "BrowseForFolder.h"

#include <windows.h>

#include <memory>
#include <shlobj.h>

namespace nomvex::installer {

namespace {

// The shell allocates the returned item list with the COM task allocator, so it has to be freed
// with the matching call.
struct ShellFree {
    void operator()(ITEMIDLIST* item) const { CoTaskMemFree(item); }
};

} // namespace

std::wstring BrowseForFolder(const std::wstring& title) {
    std::wstring result;
    wchar_t displayName[MAX_PATH + 1] = {}; // required by the browser, not used

    BROWSEINFOW info{};
    info.hwndOwner = nullptr;
    info.pidlRoot = nullptr; // the desktop
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = nullptr;

    const std::unique_ptr<ITEMIDLIST, ShellFree> item(SHBrowseForFolderW(&info));
    if (!item) return result;

    wchar_t path[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListW(item.get(), path)) result = path;
    return result;
}

} // namespace nomvex::installer
