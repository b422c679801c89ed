#include "AddInObj.h"

#include "failure.h"
#include "ole/bstr.h"
#include "ole/variant.h"
#include "platform/platform.h"
#include "text/utf.h"

#include <nomvex/identity.h>

#include <exception>
#include <new>

const CLSID nomvex::CLSID_AddInObject = {
    0x5F578555, 0x0ECF, 0x4472, {0xB8, 0xD0, 0xAD, 0xDA, 0x28, 0xA5, 0x2B, 0x1F}};

namespace nomvex {

std::atomic<long> ServerCounts::liveObjects{0};
std::atomic<long> ServerCounts::factoryRefs{0};

namespace {

constexpr LONG kPropertyCount = 5;
constexpr LONG kMethodCount = 11;

// The message of whatever a member threw.
std::u16string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const std::bad_alloc&) {
        return u"Недостаточно памяти";
    } catch (const std::exception& other) {
        return text::fromUtf8(other.what());
    } catch (...) {
        return u"Неизвестная ошибка компоненты";
    }
}

} // namespace

// Lifetime

IUnknown* AddInObject::create(IUnknown* outer, TransportFactory makeTransport) {
    auto* object = new (std::nothrow) AddInObject(outer, makeTransport);
    return object ? &object->inner_ : nullptr;
}

AddInObject::AddInObject(IUnknown* outer, TransportFactory makeTransport)
    : makeTransport_(makeTransport) {
    inner_.self = this;
    outer_ = outer ? outer : &inner_;
    ++ServerCounts::liveObjects;
}

AddInObject::~AddInObject() {
    --ServerCounts::liveObjects;
}

HRESULT STDMETHODCALLTYPE AddInObject::Inner::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown))
        *object = static_cast<IUnknown*>(this);
    else if (IsEqualIID(riid, IID_IInitDone))
        *object = static_cast<IInitDone*>(self);
    else if (IsEqualIID(riid, IID_ILanguageExtender))
        *object = static_cast<ILanguageExtender*>(self);
    else if (IsEqualIID(riid, IID_ISupportErrorInfo))
        *object = static_cast<ISupportErrorInfo*>(self);
    else if (IsEqualIID(riid, IID_IDispatch))
        *object = static_cast<IDispatch*>(self);
    else
        return E_NOINTERFACE;
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE AddInObject::Inner::AddRef() {
    return ++self->refs_;
}

ULONG STDMETHODCALLTYPE AddInObject::Inner::Release() {
    const ULONG left = --self->refs_;
    if (left == 0) delete self;
    return left;
}

HRESULT STDMETHODCALLTYPE AddInObject::QueryInterface(REFIID riid, void** object) {
    return outer_->QueryInterface(riid, object);
}
ULONG STDMETHODCALLTYPE AddInObject::AddRef() {
    return outer_->AddRef();
}
ULONG STDMETHODCALLTYPE AddInObject::Release() {
    return outer_->Release();
}

// IInitDone

HRESULT STDMETHODCALLTYPE AddInObject::Init(IDispatch* connection) {
    i1cv7 = ole::ComPtr<IDispatch>::share(connection);
    // Results unchecked: an interface the host lacks leaves its field null.
    if (connection) {
        connection->QueryInterface(IID_IErrorLog, iError.put());
        connection->QueryInterface(IID_IStatusLine, iStatus.put());
        connection->QueryInterface(IID_IAsyncEvent, iEvent.put());
        connection->QueryInterface(IID_IExtWndsSupport, iExtWindows.put());
    }
    // A second Init frees the first member object before making the next.
    vk_object.reset();
    try {
        vk_object = std::make_unique<T_vk_object>(makeTransport_());
    } catch (...) {
        // Without a member object every member call fails cleanly.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::Done() {
    iStatus.reset();
    iExtWindows.reset();
    iError.reset();
    iEvent.reset();
    vk_object.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetInfo(SAFEARRAY** info) {
    if (!info || !*info) return S_OK;
    try {
        ole::Variant version;
        version.setText(kTechnologyVersion);
        LONG index = 0;
        SafeArrayPutElement(*info, &index, version.get()); // result ignored
    } catch (const std::bad_alloc&) {
        // The host goes without a version; nothing else depends on it.
    }
    return S_OK;
}

// Error report

void AddInObject::ReportError(const std::u16string& message) {
    if (text::trimControls(message).empty()) return;
    if (!iError) return;
    try {
        ole::Bstr source(kErrorSource);
        ole::Bstr description(message);
        EXCEPINFO info{};
        info.wCode = kErrorCode;
        info.wReserved = 0;
        info.bstrSource = source.get();
        info.bstrDescription = description.get();
        info.bstrHelpFile = nullptr;
        info.dwHelpContext = 0;
        info.pvReserved = nullptr;
        info.pfnDeferredFillIn = nullptr;
        info.scode = E_FAIL;
        iError->AddError(nullptr, &info); // result ignored
        // The strings are ours: the host only reads them during the call.
    } catch (const std::bad_alloc&) {
        // No memory for the record: the report is lost, the caller goes on.
    }
}

// ILanguageExtender: names and counts

HRESULT STDMETHODCALLTYPE AddInObject::RegisterExtensionAs(BSTR* name) {
    if (!name) return E_POINTER;
    *name = SysAllocString(as_ole(kExtensionName));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNProps(LONG* count) {
    if (count) *count = kPropertyCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNMethods(LONG* count) {
    if (count) *count = kMethodCount;
    return S_OK;
}

LONG AddInObject::findMember(BSTR name, bool methodsList) {
    if (!vk_object) return -1;
    const std::u16string wanted = ole::textOf(name);
    const auto lookup = [&](const auto& list) -> LONG {
        for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
            if ((vk_object.get()->*list[i])(TMode::m_rus_name) == wanted) return i;
            if ((vk_object.get()->*list[i])(TMode::m_eng_name) == wanted) return i;
        }
        return -1;
    };
    return methodsList ? lookup(T_vk_object::methods) : lookup(T_vk_object::properties);
}

HRESULT STDMETHODCALLTYPE AddInObject::FindProp(BSTR name, LONG* number) {
    const LONG found = findMember(name, false);
    if (number) *number = found;
    return found >= 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE AddInObject::FindMethod(BSTR name, LONG* number) {
    const LONG found = findMember(name, true);
    if (number) *number = found;
    return found >= 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetPropName(LONG, LONG, BSTR* name) {
    if (name) *name = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetMethodName(LONG, LONG, BSTR* name) {
    if (name) *name = nullptr;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::IsPropReadable(LONG, BOOL*) {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AddInObject::IsPropWritable(LONG, BOOL*) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNParams(LONG number, LONG* count) {
    LONG result = 0;
    if (vk_object) {
        vk_object->g_NParams = 0;
        if (number >= 0 && number < kMethodCount) {
            try {
                (vk_object.get()->*T_vk_object::methods[number])(TMode::m_n_params);
            } catch (...) {
                ReportError(messageOf(std::current_exception()));
            }
        }
        result = vk_object->g_NParams;
    }
    if (count) *count = result;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetParamDefValue(LONG, LONG, VARIANT* value) {
    if (value) VariantClear(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::HasRetVal(LONG, BOOL* flag) {
    if (flag) *flag = TRUE;
    return S_OK;
}

// ILanguageExtender: values and calls

HRESULT STDMETHODCALLTYPE AddInObject::GetPropVal(LONG number, VARIANT* value) {
    try {
        if (!vk_object) throw Failure(u"Компонента не инициализирована");
        HRESULT result = S_OK;
        vk_object->g_Value.clear();
        if (number >= 0 && number < kPropertyCount)
            (vk_object.get()->*T_vk_object::properties[number])(TMode::m_get_value);
        else
            result = S_FALSE;
        if (value) {
            const HRESULT copied = VariantCopy(value, vk_object->g_Value.get());
            if (FAILED(copied)) throw Failure(u"Не удалось передать значение свойства");
        }
        return result;
    } catch (...) {
        ReportError(u"Ошибка чтения свойства: " + messageOf(std::current_exception()));
        return S_FALSE;
    }
}

HRESULT STDMETHODCALLTYPE AddInObject::SetPropVal(LONG number, VARIANT* value) {
    try {
        if (!vk_object) throw Failure(u"Компонента не инициализирована");
        if (!value) throw Failure(u"Значение не передано");
        if (FAILED(VariantCopy(vk_object->g_Value.get(), value)))
            throw Failure(u"Не удалось принять значение свойства");
        if (number < 0 || number >= kPropertyCount) return S_FALSE;
        (vk_object.get()->*T_vk_object::properties[number])(TMode::m_set_value);
        return S_OK;
    } catch (...) {
        ReportError(u"Ошибка изменения свойства: " + messageOf(std::current_exception()));
        return S_FALSE;
    }
}

HRESULT STDMETHODCALLTYPE AddInObject::CallAsProc(LONG, SAFEARRAY**) {
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE AddInObject::CallAsFunc(LONG number, VARIANT* result,
                                                  SAFEARRAY** params) {
    try {
        if (result) {
            VariantClear(result);
            result->vt = VT_I4;
            result->lVal = 0;
        }
        if (!vk_object) throw Failure(u"Компонента не инициализирована");
        vk_object->g_Value.setLong(0);
        vk_object->g_Params = params ? *params : nullptr;
        if (number < 0 || number >= kMethodCount) return S_FALSE;
        (vk_object.get()->*T_vk_object::methods[number])(TMode::m_execute);
        if (result && FAILED(VariantCopy(result, vk_object->g_Value.get())))
            throw Failure(u"Не удалось передать результат метода");
    } catch (...) {
        ReportError(messageOf(std::current_exception()));
    }
    return S_OK;
}

// ISupportErrorInfo

HRESULT STDMETHODCALLTYPE AddInObject::InterfaceSupportsErrorInfo(REFIID riid) {
    const bool ours = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInitDone) ||
                      IsEqualIID(riid, IID_ILanguageExtender) ||
                      IsEqualIID(riid, IID_ISupportErrorInfo) || IsEqualIID(riid, IID_IDispatch);
    return ours ? S_OK : S_FALSE;
}

// IDispatch

HRESULT STDMETHODCALLTYPE AddInObject::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE AddInObject::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE AddInObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE AddInObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                              EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// Class factory

ClassFactory& ClassFactory::instance() {
    static ClassFactory factory(&makeHttpTransport);
    return factory;
}

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
    return static_cast<ULONG>(++ServerCounts::factoryRefs);
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
    return static_cast<ULONG>(--ServerCounts::factoryRefs);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                       void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    IUnknown* created = AddInObject::create(outer, makeTransport_);
    if (!created) return E_UNEXPECTED;
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release(); // nobody holding it after a failed query destroys it
    return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
    if (lock)
        ++ServerCounts::liveObjects;
    else
        --ServerCounts::liveObjects;
    return S_OK;
}

// Registration

HRESULT registerServer() {
    std::u16string path = platform::modulePath();
    if (path.empty()) return E_FAIL;
    // InprocServer32 takes the short form when the path holds a space.
    if (path.find(u' ') != std::u16string::npos) path = platform::shortPathName(path);
    for (const auto& row : identity::registryValues(path))
        if (!platform::registrySetDefaultValue(row.key, row.value)) return E_FAIL;
    return S_OK;
}

HRESULT unregisterServer() {
    // A key that is already gone is no failure.
    for (const auto& key : identity::registryKeysLeavesFirst<char16_t>())
        platform::registryDeleteKey(key);
    return S_OK;
}

} // namespace nomvex
