// A small stand-in for the 1C host: the connection object that it passes to
// Init (with or without an error log) and calls on the add-in's members by
// name, with arguments in a SAFEARRAY of VARIANTs, as the platform does.
#pragma once

#include "AddInLib.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "platform/com.h"

#include <atomic>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

namespace nomvex::test {

// One error report as the host received it.
struct Report {
    std::u16string propertyName;
    WORD wCode = 0;
    WORD wReserved = 0;
    std::u16string source;
    std::u16string description;
    bool helpFileNull = false;
    DWORD helpContext = 0;
    bool reservedNull = false;
    bool deferredNull = false;
    SCODE scode = 0;
};

// The host's connection object. With an error log it records every report.
class Connection final : public IDispatch, public IErrorLog {
public:
    explicit Connection(bool withErrorLog = true) : withErrorLog_(withErrorLog) {}
    virtual ~Connection() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR propertyName, EXCEPINFO* info) override;

    std::vector<Report> reports;
    std::vector<std::u16string> queried; // interfaces asked for, by name
    ULONG refs() const { return refs_; }

private:
    bool withErrorLog_;
    std::atomic<ULONG> refs_{0};
};

// A value for a method argument or a property write.
struct Arg {
    Arg(const char16_t* text);
    Arg(std::u16string text);
    template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    Arg(Integer number) {
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = static_cast<LONG>(number);
    }
    Arg(const VARIANT& value); // copied
    ~Arg();
    Arg(const Arg& other);
    Arg& operator=(const Arg&) = delete;
    VARIANT value;
};

// What a method call gave back.
struct CallResult {
    HRESULT hr = S_OK;
    VARTYPE type = VT_EMPTY;
    LONG number = 0;     // VT_I4
    std::u16string text; // VT_BSTR
};

// Drives one add-in object through ILanguageExtender.
class Client {
public:
    Client(ole::ComPtr<ILanguageExtender> extender, Connection& connection)
        : extender_(std::move(extender)), connection_(connection) {}

    ILanguageExtender* operator->() const { return extender_.get(); }
    ILanguageExtender* get() const { return extender_.get(); }

    LONG findMethod(const std::u16string& name) const;
    LONG findProp(const std::u16string& name) const;

    // Calls by name, as CallAsFunc with the arguments in a SAFEARRAY.
    CallResult call(const std::u16string& method, std::vector<Arg> args = {});
    // Expects a text result and no report.
    std::u16string text(const std::u16string& method, std::vector<Arg> args = {});

    CallResult get(const std::u16string& property);
    HRESULT set(const std::u16string& property, const Arg& value);

    // Reports received since the last call to this function.
    std::vector<Report> takeReports();

private:
    ole::ComPtr<ILanguageExtender> extender_;
    Connection& connection_;
};

std::u16string u16(const std::string& utf8);
std::string u8(const std::u16string& utf16);

// Live-object checks: BSTRs and SAFEARRAYs where the platform lets us count.
std::size_t liveStrings();
std::size_t liveArrays();

} // namespace nomvex::test
