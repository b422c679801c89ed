#include "platform/addins/component_library.h"

#include <dlfcn.h>

namespace bsl::addins {

namespace {

std::string loaderError() {
    const char* text = dlerror();
    return text ? text : "no reason given";
}

} // namespace

ComponentLibrary::ComponentLibrary(std::filesystem::path path, void* handle)
    : path_(std::move(path)), handle_(handle) {}

ComponentLibrary::~ComponentLibrary() {
    if (handle_) dlclose(handle_);
}

std::shared_ptr<ComponentLibrary> ComponentLibrary::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw LibraryLoadError(path.string() + ": no such file");
    // RTLD_LOCAL: each component keeps its own copy of what it carries.
    // RTLD_NODELETE: the code stays mapped after the last close, as the
    // platform keeps a component for the process's life; a component may
    // have left its functions with shared libraries (Nomvex registers an
    // encoding with libxml2).
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) throw LibraryLoadError(path.string() + ": " + loaderError());
    std::shared_ptr<ComponentLibrary> library(new ComponentLibrary(path, handle));
    auto find = [&](const char* name) {
        dlerror();
        void* symbol = dlsym(handle, name);
        if (!symbol)
            throw LibraryLoadError(path.string() + ": no export " + name + " (" + loaderError() +
                                   ")");
        return symbol;
    };
    library->getClassObject_ = reinterpret_cast<GetClassObject>(find("DllGetClassObject"));
    library->canUnloadNow_ = reinterpret_cast<CanUnloadNow>(find("DllCanUnloadNow"));
    library->registerServer_ = reinterpret_cast<RegisterServer>(find("DllRegisterServer"));
    library->unregisterServer_ = reinterpret_cast<RegisterServer>(find("DllUnregisterServer"));
    return library;
}

} // namespace bsl::addins
