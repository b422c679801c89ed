// A shared library loaded at run time (dlopen or LoadLibrary), unloaded
// with the object.
#pragma once

#include <memory>
#include <string>

namespace nomvex::http {

class DynamicLibrary {
public:
    // Loads file (UTF-8). Returns null and sets error to the system's text
    // when loading fails.
    static std::unique_ptr<DynamicLibrary> open(const std::string& file, std::string& error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace nomvex::http
