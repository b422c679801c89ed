// The connection object a host passes to an add-in's Init: the add-in asks it
// for IErrorLog (its reports) and IStatusLine (its status-bar text). Reports
// go to a function the host gives, or are kept until taken; status texts go
// to a function the host gives.
#pragma once

#include "AddInLib.h"
#include "platform/com.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nomvex::driver {

// One report as the add-in passed it to IErrorLog.AddError.
struct Report {
    WORD code = 0; // wCode: 1000..1009 for the external-component kinds
    std::u16string source;
    std::u16string description;
    SCODE scode = S_OK;
    // The rest of what AddError received: hosts ignore it, tests check the
    // add-in leaves it as the platform expects.
    std::optional<std::u16string> propertyName; // nullopt: a null pointer
    WORD reserved = 0;                          // wReserved
    bool helpFileNull = true;
    DWORD helpContext = 0;
    bool reservedNull = true; // pvReserved
    bool deferredNull = true; // pfnDeferredFillIn
};

// Which of the host's services the connection answers for.
struct Offers {
    bool errorLog = true;
    bool statusLine = true;
};

// Add-ins keep a reference to the connection until they are destroyed, and
// the connection does not delete itself: its owner keeps it alive longer than
// every object initialised with it.
class Connection final : public IDispatch, public IErrorLog, public IStatusLine {
public:
    using ReportSink = std::function<void(const Report&)>;
    using StatusSink = std::function<void(const std::u16string&)>; // empty: reset

    // Reports are kept until takeReports.
    explicit Connection(Offers offers = {});
    // Reports go to `reports` (kept when it is empty), status texts to `status`.
    explicit Connection(ReportSink reports, StatusSink status = {}, Offers offers = {});
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reports kept since the last call.
    std::vector<Report> takeReports();
    // The host interfaces an add-in asked for, by name, in order (whether
    // offered or not).
    const std::vector<std::u16string>& asked() const { return asked_; }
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
    Offers offers_;
    std::vector<Report> kept_;
    std::vector<std::u16string> asked_;
    std::atomic<ULONG> references_{0};
};

} // namespace nomvex::driver
