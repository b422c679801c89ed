// The library's main unit: the four exports of an in-process COM server.

#include "Nomvex.h"

#include "AddInObj.h"

using nomvex::ClassFactory;
using nomvex::ServerCounts;

namespace {
// The factory exists from the moment the library is loaded.
[[maybe_unused]] ClassFactory& g_factory = ClassFactory::instance();
} // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (!IsEqualCLSID(clsid, nomvex::CLSID_AddInObject)) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return ClassFactory::instance().QueryInterface(riid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return ServerCounts::liveObjects == 0 && ServerCounts::factoryRefs == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
    return nomvex::registerServer();
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return nomvex::unregisterServer();
}

} // extern "C"
