// A shared library loaded at run time (dlopen or LoadLibrary), unloaded
// with the object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace nomvex::http {

class DynamicLibrary {
public:
    // Returns null and sets error to the system's text when loading fails.
    static std::unique_ptr<DynamicLibrary> open(const std::filesystem::path& file,
                                                std::string& error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// A path as UTF-8 text, for messages.
inline std::string pathText(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace nomvex::http
