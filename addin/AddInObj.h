// The add-in's COM class: the object that 1C creates by ProgID, its class
// factory, the server's live counts and its registration.
#pragma once

#include "AddInLib.h"
#include "ole/com_ptr.h"
#include "platform/com.h"
#include "vk_object.h"

#include <atomic>
#include <memory>
#include <string>

namespace nomvex {

// Identity of the class: the binary form of identity::kClsid.
extern const CLSID CLSID_AddInObject;
inline constexpr char16_t kExtensionName[] = u"Nomvex";
inline constexpr char16_t kErrorSource[] = u"Nomvex";
inline constexpr char16_t kTechnologyVersion[] = u"2000";
inline constexpr WORD kErrorCode = 1006;

// The server's counters, read by DllCanUnloadNow.
struct ServerCounts {
    static std::atomic<long> liveObjects; // objects and LockServer locks
    static std::atomic<long> factoryRefs; // references to the class factory
};

// Makes the transport of each new member object.
using TransportFactory = std::unique_ptr<Transport> (*)();

class AddInObject final : public IInitDone,
                          public ILanguageExtender,
                          public ISupportErrorInfo,
                          public IDispatch {
public:
    // Creates an object, aggregated under outer when one is given, and returns
    // its own (non-delegating) IUnknown with one reference. Each Init gives
    // its member object a transport from makeTransport.
    static IUnknown* create(IUnknown* outer, TransportFactory makeTransport);

    // IUnknown: delegates to the outer object when aggregated.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IInitDone
    HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override;
    HRESULT STDMETHODCALLTYPE Done() override;
    HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override;

    // ILanguageExtender
    HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetNProps(LONG* count) override;
    HRESULT STDMETHODCALLTYPE FindProp(BSTR name, LONG* number) override;
    HRESULT STDMETHODCALLTYPE GetPropName(LONG number, LONG alias, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetPropVal(LONG number, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetPropVal(LONG number, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE IsPropReadable(LONG number, BOOL* flag) override;
    HRESULT STDMETHODCALLTYPE IsPropWritable(LONG number, BOOL* flag) override;
    HRESULT STDMETHODCALLTYPE GetNMethods(LONG* count) override;
    HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, LONG* number) override;
    HRESULT STDMETHODCALLTYPE GetMethodName(LONG number, LONG alias, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetNParams(LONG number, LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetParamDefValue(LONG method, LONG parameter,
                                               VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE HasRetVal(LONG number, BOOL* flag) override;
    HRESULT STDMETHODCALLTYPE CallAsProc(LONG number, SAFEARRAY** params) override;
    HRESULT STDMETHODCALLTYPE CallAsFunc(LONG number, VARIANT* result, SAFEARRAY** params) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IDispatch: scripts reach the members through ILanguageExtender only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo,
                                     UINT* argErr) override;

    // The single error path: passes a message to the host's error log.
    void ReportError(const std::u16string& message);

private:
    AddInObject(IUnknown* outer, TransportFactory makeTransport);
    ~AddInObject();

    // The object's own IUnknown, which an aggregating outer object holds.
    struct Inner final : IUnknown {
        AddInObject* self = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
    };

    LONG findMember(BSTR name, bool methodsList);

    Inner inner_;
    IUnknown* outer_;
    TransportFactory makeTransport_;
    std::atomic<ULONG> refs_{1};

    // Host interfaces and the member object.
    ole::ComPtr<IDispatch> i1cv7;
    ole::ComPtr<IStatusLine> iStatus;
    ole::ComPtr<IExtWndsSupport> iExtWindows;
    ole::ComPtr<IErrorLog> iError;
    ole::ComPtr<IAsyncEvent> iEvent;
    std::unique_ptr<T_vk_object> vk_object;
};

// The class factory. The library's own (instance()) gives its objects the
// HTTP(S) transport; a host that drives the members without a network (the
// tests) makes one with a transport of its own.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(TransportFactory makeTransport) : makeTransport_(makeTransport) {}
    ~ClassFactory() = default;
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    static ClassFactory& instance(); // the library's, created when it loads

private:
    TransportFactory makeTransport_;
};

// Registration under HKEY_CLASSES_ROOT, with the module's own path.
HRESULT registerServer();
HRESULT unregisterServer();

} // namespace nomvex
