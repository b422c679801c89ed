#include "DynamicLibrary.h"

#include "WindowsText.h"

namespace nomvex::http {

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& file,
                                                     std::string& error) {
    // The altered search path lets a library find its own imports (ssleay32.dll
    // imports libeay32.dll) in its folder rather than the host program's.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                    file.is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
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
