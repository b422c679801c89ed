#include "driver/connection.h"

#include "ole/bstr.h"

namespace nomvex::driver {

namespace {

// The host services an add-in may ask its connection for, by name.
const char16_t* serviceName(REFIID riid) {
    if (IsEqualIID(riid, IID_IErrorLog)) return u"IErrorLog";
    if (IsEqualIID(riid, IID_IStatusLine)) return u"IStatusLine";
    if (IsEqualIID(riid, IID_IAsyncEvent)) return u"IAsyncEvent";
    if (IsEqualIID(riid, IID_IExtWndsSupport)) return u"IExtWndsSupport";
    return nullptr;
}

} // namespace

Connection::Connection(Offers offers) : offers_(offers) {}

Connection::Connection(ReportSink reports, StatusSink status, Offers offers)
    : reports_(std::move(reports)), status_(std::move(status)), offers_(offers) {}

std::vector<Report> Connection::takeReports() {
    std::vector<Report> taken;
    taken.swap(kept_);
    return taken;
}

HRESULT STDMETHODCALLTYPE Connection::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (const char16_t* service = serviceName(riid)) asked_.push_back(service);
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        *object = static_cast<IDispatch*>(this);
    else if (offers_.errorLog && IsEqualIID(riid, IID_IErrorLog))
        *object = static_cast<IErrorLog*>(this);
    else if (offers_.statusLine && IsEqualIID(riid, IID_IStatusLine))
        *object = static_cast<IStatusLine*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Connection::AddError(LPCOLESTR propertyName, EXCEPINFO* info) {
    if (!info) return E_POINTER;
    Report report;
    report.code = info->wCode;
    report.source = ole::textOf(info->bstrSource);
    report.description = ole::textOf(info->bstrDescription);
    report.scode = info->scode;
    if (propertyName) report.propertyName = std::u16string(as_u16(propertyName));
    report.reserved = info->wReserved;
    report.helpFileNull = info->bstrHelpFile == nullptr;
    report.helpContext = info->dwHelpContext;
    report.reservedNull = info->pvReserved == nullptr;
    report.deferredNull = info->pfnDeferredFillIn == nullptr;
    if (reports_)
        reports_(report);
    else
        kept_.push_back(std::move(report));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Connection::SetStatusLine(BSTR text) {
    if (status_) status_(ole::textOf(text));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Connection::ResetStatusLine() {
    if (status_) status_(std::u16string());
    return S_OK;
}

} // namespace nomvex::driver
