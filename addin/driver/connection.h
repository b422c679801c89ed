// The connection object a host passes to an add-in's Init: the add-in asks it
// for IErrorLog (its reports) and IStatusLine (its status-bar text). Reports
// and texts go to functions the host gives.
#pragma once

#include "AddInLib.h"
#include "platform/com.h"

#include <atomic>
#include <functional>
#include <string>

namespace nomvex::driver {

// One report as the add-in passed it to IErrorLog.AddError.
struct Report {
    WORD code = 0; // wCode: 1000..1009 for the external-component kinds
    std::u16string source;
    std::u16string description;
    SCODE scode = S_OK;
};

// Add-ins keep a reference to the connection until they are destroyed, and
// the connection does not delete itself: its owner keeps it alive longer than
// every object initialised with it.
class Connection final : public IDispatch, public IErrorLog, public IStatusLine {
public:
    using ReportSink = std::function<void(const Report&)>;
    using StatusSink = std::function<void(const std::u16string&)>; // empty: reset

    explicit Connection(ReportSink reports = {}, StatusSink status = {});
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // References the add-ins hold now.
    ULONG references() const { return references_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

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

    HRESULT STDMETHODCALLTYPE SetStatusLine(BSTR text) override;
    HRESULT STDMETHODCALLTYPE ResetStatusLine() override;

private:
    ReportSink reports_;
    StatusSink status_;
    std::atomic<ULONG> references_{0};
};

} // namespace nomvex::driver
