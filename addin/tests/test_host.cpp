#include "test_host.h"

#include "text/utf.h"

#include <stdexcept>

namespace nomvex::test {

std::u16string u16(const std::string& utf8) {
    return text::fromUtf8(utf8);
}
std::string u8(const std::u16string& utf16) {
    return text::toUtf8(utf16);
}

HRESULT STDMETHODCALLTYPE Connection::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IErrorLog))
        queried.push_back(u"IErrorLog");
    else if (IsEqualIID(riid, IID_IStatusLine))
        queried.push_back(u"IStatusLine");
    else if (IsEqualIID(riid, IID_IAsyncEvent))
        queried.push_back(u"IAsyncEvent");
    else if (IsEqualIID(riid, IID_IExtWndsSupport))
        queried.push_back(u"IExtWndsSupport");
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        *object = static_cast<IDispatch*>(this);
    else if (withErrorLog_ && IsEqualIID(riid, IID_IErrorLog))
        *object = static_cast<IErrorLog*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Connection::AddError(LPCOLESTR propertyName, EXCEPINFO* info) {
    Report report;
    report.propertyName = propertyName ? std::u16string(as_u16(propertyName)) : u"<null>";
    report.wCode = info->wCode;
    report.wReserved = info->wReserved;
    report.source = ole::textOf(info->bstrSource);
    report.description = ole::textOf(info->bstrDescription);
    report.helpFileNull = info->bstrHelpFile == nullptr;
    report.helpContext = info->dwHelpContext;
    report.reservedNull = info->pvReserved == nullptr;
    report.deferredNull = info->pfnDeferredFillIn == nullptr;
    report.scode = info->scode;
    reports.push_back(report);
    return S_OK;
}

Arg::Arg(const char16_t* text) : Arg(std::u16string(text)) {}
Arg::Arg(std::u16string text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = ole::Bstr(text).release();
}
Arg::Arg(const VARIANT& source) {
    VariantInit(&value);
    // By-reference values are kept as they are: the add-in must follow them.
    if (source.vt & VT_BYREF)
        value = source;
    else if (FAILED(VariantCopy(&value, const_cast<VARIANT*>(&source))))
        throw std::runtime_error("VariantCopy failed");
}
Arg::Arg(const Arg& other) : Arg(other.value) {}
Arg::~Arg() {
    if (!(value.vt & VT_BYREF)) VariantClear(&value);
}

LONG Client::findMethod(const std::u16string& name) const {
    ole::Bstr text(name);
    LONG number = -2;
    extender_->FindMethod(text.get(), &number);
    return number;
}

LONG Client::findProp(const std::u16string& name) const {
    ole::Bstr text(name);
    LONG number = -2;
    extender_->FindProp(text.get(), &number);
    return number;
}

namespace {
CallResult resultOf(HRESULT hr, const VARIANT& value) {
    CallResult result;
    result.hr = hr;
    result.type = value.vt;
    if (value.vt == VT_I4) result.number = value.lVal;
    if (value.vt == VT_BSTR) result.text = ole::textOf(value.bstrVal);
    return result;
}
} // namespace

CallResult Client::call(const std::u16string& method, std::vector<Arg> args) {
    const LONG number = findMethod(method);
    if (number < 0) throw std::runtime_error("no such method: " + u8(method));
    SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(args.size()));
    for (LONG i = 0; i < static_cast<LONG>(args.size()); ++i)
        SafeArrayPutElement(params, &i, &args[static_cast<std::size_t>(i)].value);
    ole::Variant result;
    result.setText(u"host's previous value");
    const HRESULT hr = extender_->CallAsFunc(number, result.get(), &params);
    SafeArrayDestroy(params);
    return resultOf(hr, *result.get());
}

std::u16string Client::text(const std::u16string& method, std::vector<Arg> args) {
    const CallResult result = call(method, std::move(args));
    auto reports = takeReports();
    if (!reports.empty())
        throw std::runtime_error(u8(method) + " reported: " + u8(reports.front().description));
    if (result.type != VT_BSTR) throw std::runtime_error(u8(method) + " gave no text");
    return result.text;
}

CallResult Client::get(const std::u16string& property) {
    ole::Variant value;
    const HRESULT hr = extender_->GetPropVal(findProp(property), value.get());
    return resultOf(hr, *value.get());
}

HRESULT Client::set(const std::u16string& property, const Arg& value) {
    VARIANT copy = value.value;
    return extender_->SetPropVal(findProp(property), &copy);
}

std::vector<Report> Client::takeReports() {
    std::vector<Report> taken;
    taken.swap(connection_.reports);
    return taken;
}

} // namespace nomvex::test
