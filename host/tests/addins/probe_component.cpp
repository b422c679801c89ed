// A small external component for the host's tests: its members report with
// any kind and scode, echo what the host passed (and its VARIANT kind), keep
// a property, refuse writes to another, and write the moments of its life
// (Init, Done, destruction) to a journal file the script names. Three
// classes: a good one, one whose Init fails, one whose Init reports a failure.

#include "AddInLib.h"
#include "ole/bstr.h"
#include "ole/variant.h"
#include "platform/com.h"
#include "platform/platform.h"
#include "text/utf.h"

#include <atomic>
#include <fstream>
#include <string>

namespace {

using nomvex::IInitDone;
using nomvex::ILanguageExtender;

enum class Mode { Good, InitFails, InitReports };

constexpr CLSID kGood = {
    0x7A1C0001, 0x3B2D, 0x4E5F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
constexpr CLSID kInitFails = {
    0x7A1C0002, 0x3B2D, 0x4E5F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
constexpr CLSID kInitReports = {
    0x7A1C0003, 0x3B2D, 0x4E5F, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};

struct ClassEntry {
    const CLSID* clsid;
    const char16_t* clsidText;
    const char16_t* progId;
    Mode mode;
};
const ClassEntry kClasses[] = {
    {&kGood, u"{7A1C0001-3B2D-4E5F-9011-223344556601}", u"AddIn.Probe", Mode::Good},
    {&kInitFails, u"{7A1C0002-3B2D-4E5F-9011-223344556602}", u"AddIn.ProbeInitFails",
     Mode::InitFails},
    {&kInitReports, u"{7A1C0003-3B2D-4E5F-9011-223344556603}", u"AddIn.ProbeInitReports",
     Mode::InitReports},
};

std::atomic<long> g_objects{0};

// Members: number, Russian and English name, parameter count.
struct Member {
    const char16_t* ru;
    const char16_t* en;
    LONG params;
};
// Properties: 0 Значение (read, write), 1 ТолькоЧтение (read only), 2 Журнал (write).
const Member kProps[] = {
    {u"Значение", u"Value", 0}, {u"ТолькоЧтение", u"ReadOnly", 0}, {u"Журнал", u"Journal", 0}};
// Methods: 0 Сообщить(kind, failing, text), 1 Эхо(x), 2 ВидЗначения(x), 3 Процедура(),
// 4 Строка(text) (the host's status line).
const Member kMethods[] = {{u"Сообщить", u"Report", 3},
                           {u"Эхо", u"Echo", 1},
                           {u"ВидЗначения", u"KindOf", 1},
                           {u"Процедура", u"Procedure", 0},
                           {u"Строка", u"StatusLine", 1}};

template <std::size_t N> LONG find(const Member (&list)[N], BSTR name) {
    const std::u16string text = nomvex::ole::textOf(name);
    for (std::size_t i = 0; i < N; ++i)
        if (text == list[i].ru || text == list[i].en) return static_cast<LONG>(i);
    return -1;
}

class Probe final : public IInitDone, public ILanguageExtender {
public:
    explicit Probe(Mode mode) : mode_(mode) { ++g_objects; }
    virtual ~Probe() {
        note("destroyed");
        if (connection_) connection_->Release();
        --g_objects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInitDone))
            *object = static_cast<IInitDone*>(this);
        else if (IsEqualIID(riid, IID_ILanguageExtender))
            *object = static_cast<ILanguageExtender*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override {
        connection_ = connection;
        connection_->AddRef();
        connection_->QueryInterface(IID_IErrorLog, reinterpret_cast<void**>(&log_));
        if (mode_ == Mode::InitFails) return E_FAIL;
        if (mode_ == Mode::InitReports) report(1006, true, u"Init не удался");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Done() override {
        note("Done");
        if (log_) log_->Release();
        log_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override {
        nomvex::ole::Variant version;
        version.setLong(2000);
        LONG index = 0;
        SafeArrayPutElement(*info, &index, version.get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override {
        *name = SysAllocString(u"Probe");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNProps(LONG* count) override {
        *count = 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindProp(BSTR name, LONG* number) override {
        *number = find(kProps, name);
        return *number < 0 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropName(LONG, LONG, BSTR* name) override {
        *name = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropVal(LONG number, VARIANT* value) override {
        VariantClear(value);
        if (number == 0) return VariantCopy(value, value_.get());
        if (number == 1) {
            value->vt = VT_I4;
            value->lVal = 42;
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetPropVal(LONG number, VARIANT* value) override {
        if (number == 0) return VariantCopy(value_.get(), value);
        if (number == 2 && value->vt == VT_BSTR) {
            journal_ = nomvex::text::toUtf8(nomvex::ole::textOf(value->bstrVal));
            note("Init");
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE IsPropReadable(LONG number, BOOL* flag) override {
        *flag = number != 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsPropWritable(LONG number, BOOL* flag) override {
        *flag = number != 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNMethods(LONG* count) override {
        *count = 5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, LONG* number) override {
        *number = find(kMethods, name);
        return *number < 0 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMethodName(LONG, LONG, BSTR* name) override {
        *name = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNParams(LONG number, LONG* count) override {
        *count = number >= 0 && number < 5 ? kMethods[number].params : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetParamDefValue(LONG, LONG, VARIANT* value) override {
        VariantClear(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasRetVal(LONG number, BOOL* flag) override {
        *flag = number != 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CallAsProc(LONG number, SAFEARRAY**) override {
        if (number == 3) report(1001, false, u"Процедура выполнена");
        return number == 3 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CallAsFunc(LONG number, VARIANT* result,
                                         SAFEARRAY** params) override {
        nomvex::ole::Variant first;
        LONG index = 0;
        SafeArrayGetElement(*params, &index, first.get());
        VariantClear(result);
        switch (number) {
        case 0: {
            nomvex::ole::Variant failing, text;
            index = 1;
            SafeArrayGetElement(*params, &index, failing.get());
            index = 2;
            SafeArrayGetElement(*params, &index, text.get());
            report(static_cast<WORD>(first.get()->lVal), failing.get()->boolVal != VARIANT_FALSE,
                   nomvex::ole::textOf(text.get()->bstrVal));
            result->vt = VT_I4;
            result->lVal = 1;
            return S_OK;
        }
        case 1:
            return VariantCopy(result, first.get());
        case 2:
            result->vt = VT_I4;
            result->lVal = first.get()->vt;
            return S_OK;
        case 4: {
            nomvex::IStatusLine* status = nullptr;
            if (FAILED(connection_->QueryInterface(IID_IStatusLine,
                                                   reinterpret_cast<void**>(&status))))
                return E_FAIL;
            if (first.get()->vt == VT_BSTR)
                status->SetStatusLine(first.get()->bstrVal);
            else
                status->ResetStatusLine();
            status->Release();
            return S_OK;
        }
        default:
            return E_FAIL;
        }
    }

private:
    void report(WORD code, bool failing, const std::u16string& text) {
        if (!log_) return;
        EXCEPINFO info{};
        info.wCode = code;
        nomvex::ole::Bstr source(u"Probe"), description(text);
        info.bstrSource = source.get();
        info.bstrDescription = description.get();
        info.scode = failing ? E_FAIL : S_OK;
        log_->AddError(nullptr, &info);
    }
    void note(const char* moment) const {
        if (journal_.empty()) return;
        std::ofstream(journal_, std::ios::app) << moment << '\n';
    }

    Mode mode_;
    std::atomic<ULONG> refs_{0};
    IDispatch* connection_ = nullptr;
    IErrorLog* log_ = nullptr;
    nomvex::ole::Variant value_;
    std::string journal_;
};

class Factory final : public IClassFactory {
public:
    explicit Factory(Mode mode) : mode_(mode) {}
    virtual ~Factory() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* probe = new Probe(mode_);
        probe->AddRef();
        const HRESULT hr = probe->QueryInterface(riid, object);
        probe->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Mode mode_;
};

} // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    static Factory factories[] = {Factory(Mode::Good), Factory(Mode::InitFails),
                                  Factory(Mode::InitReports)};
    for (std::size_t i = 0; i < 3; ++i)
        if (IsEqualCLSID(clsid, *kClasses[i].clsid))
            return factories[i].QueryInterface(riid, object);
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return g_objects == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
    using nomvex::platform::registrySetDefaultValue;
    const std::u16string path = nomvex::platform::modulePath();
    for (const auto& entry : kClasses) {
        const std::u16string clsidKey = std::u16string(u"CLSID\\") + entry.clsidText;
        if (!registrySetDefaultValue(clsidKey, u"Probe") ||
            !registrySetDefaultValue(clsidKey + u"\\InprocServer32", path) ||
            !registrySetDefaultValue(std::u16string(entry.progId) + u"\\Clsid", entry.clsidText))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return S_OK;
}

} // extern "C"
