#include "dynamic_library.h"

#include "windows_text.h"
#include "text/utf.h"

namespace nomvex::http {

namespace {

// A drive's root (C:\...) or a share or device (\\server\..., \\?\...):
// what std::filesystem takes for absolute on Windows.
bool isAbsolute(const std::wstring& path) {
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && path[1] == L':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

} // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string& file, std::string& error) {
    const std::wstring path = text::wideFromUtf8(file);
    // The altered search path lets a library find its own imports (ssleay32.dll
    // imports libeay32.dll) in its folder rather than the host program's; it
    // is defined for absolute paths only.
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, isAbsolute(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!module) {
        error = windows::errorText(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(module));
}

DynamicLibrary::~DynamicLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace nomvex::http
