#include "driver/connection.h"

#include "ole/bstr.h"

namespace nomvex::driver {

Connection::Connection(ReportSink reports, StatusSink status)
    : reports_(std::move(reports)), status_(std::move(status)) {}

HRESULT STDMETHODCALLTYPE Connection::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        *object = static_cast<IDispatch*>(this);
    else if (IsEqualIID(riid, IID_IErrorLog))
        *object = static_cast<IErrorLog*>(this);
    else if (IsEqualIID(riid, IID_IStatusLine))
        *object = static_cast<IStatusLine*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Connection::AddError(LPCOLESTR, EXCEPINFO* info) {
    if (!info) return E_POINTER;
    if (reports_)
        reports_(Report{info->wCode, ole::textOf(info->bstrSource),
                        ole::textOf(info->bstrDescription), info->scode});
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
