// A component's library loaded into the process (dlopen), with the four entry
// points of an in-process COM server found in it. Unloaded when the last
// holder lets go: the session and every object made from it hold it.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/com.h"

namespace bsl::addins {

// Why a library could not be loaded: the path and the loader's own words.
class LibraryLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ComponentLibrary {
public:
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    using RegisterServer = HRESULT(STDAPICALLTYPE*)();

    // Loads the file and finds the four exports; throws LibraryLoadError when
    // the file is missing, is not a loadable module or lacks any export.
    static std::shared_ptr<ComponentLibrary> open(const std::filesystem::path& path);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    const std::filesystem::path& path() const { return path_; }

    HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object) const {
        return getClassObject_(clsid, iid, object);
    }
    HRESULT canUnloadNow() const { return canUnloadNow_(); }
    HRESULT registerServer() const { return registerServer_(); }
    HRESULT unregisterServer() const { return unregisterServer_(); }

private:
    ComponentLibrary(std::filesystem::path path, void* handle);
    std::filesystem::path path_;
    void* handle_ = nullptr;
    GetClassObject getClassObject_ = nullptr;
    CanUnloadNow canUnloadNow_ = nullptr;
    RegisterServer registerServer_ = nullptr;
    RegisterServer unregisterServer_ = nullptr;
};

} // namespace bsl::addins
