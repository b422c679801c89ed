// What a Windows host of the add-in needs around it: COM started on the
// thread, and the DLL registered as the installer registers it (by its own
// DllRegisterServer), unregistered again when done.
#pragma once

#include "ole/com_ptr.h"

#include <windows.h>
#include <objbase.h>

#include <filesystem>

namespace nomvex::driver::windows {

// COM for the thread's lifetime.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// A COM server DLL loaded and registered; unregistered and freed at the end.
class RegisteredLibrary {
public:
    // Throws std::runtime_error naming the file when it cannot be loaded or
    // its registration fails.
    explicit RegisteredLibrary(const std::filesystem::path& path);
    ~RegisteredLibrary();
    RegisteredLibrary(const RegisteredLibrary&) = delete;
    RegisteredLibrary& operator=(const RegisteredLibrary&) = delete;

    // Calls one of the library's parameterless exports (DllRegisterServer,
    // DllCanUnloadNow, ...); E_NOTIMPL when it has no such export.
    HRESULT call(const char* exportName) const;

private:
    HMODULE module_ = nullptr;
};

// The class factory of a registered in-process server, found by its ProgID
// as 1C finds it. Throws std::runtime_error when COM cannot give it.
ole::ComPtr<IClassFactory> classFactory(const wchar_t* progId);

} // namespace nomvex::driver::windows
