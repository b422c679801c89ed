#include "driver/windows/registered_library.h"

#include "driver/members.h"
#include "text/utf.h"

#include <stdexcept>

namespace nomvex::driver::windows {

ComApartment::ComApartment() {
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) throw std::runtime_error("CoInitialize failed with " + hresultText(hr));
}

ComApartment::~ComApartment() {
    CoUninitialize();
}

RegisteredLibrary::RegisteredLibrary(const std::filesystem::path& path)
    : module_(LoadLibraryW(path.c_str())) {
    if (!module_)
        throw std::runtime_error("the library cannot be loaded (" + text::toUtf8(path.native()) +
                                 "), error " + std::to_string(GetLastError()));
    const HRESULT hr = call("DllRegisterServer");
    if (hr != S_OK) {
        FreeLibrary(module_);
        throw std::runtime_error("DllRegisterServer of " + text::toUtf8(path.native()) +
                                 " failed with " + hresultText(hr));
    }
}

RegisteredLibrary::~RegisteredLibrary() {
    call("DllUnregisterServer");
    FreeLibrary(module_);
}

HRESULT RegisteredLibrary::call(const char* exportName) const {
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto entry =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module_, exportName)));
    return entry ? entry() : E_NOTIMPL;
}

ole::ComPtr<IClassFactory> classFactory(const wchar_t* progId) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) throw std::runtime_error("CLSIDFromProgID failed with " + hresultText(hr));
    ole::ComPtr<IClassFactory> factory;
    hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put());
    if (FAILED(hr) || !factory)
        throw std::runtime_error("CoGetClassObject failed with " + hresultText(hr));
    return factory;
}

} // namespace nomvex::driver::windows
