/*
 * Turns a test's call by name into the numbered calls an add-in answers, and copies what comes
 * back into plain values. Names are looked up first, arguments travel as VARIANTs held by Arg, and
 * resultOf reads the returned VARIANT before its owner goes out of scope. A failing HRESULT is
 * handed back in CallResult, while an unknown method name throws.
 */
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

Arg::Arg(const char16_t* text) : Arg(std::u16string(text)) {}
Arg::Arg(std::u16string text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    // release() gives the string up to the VARIANT, so the destructor's VariantClear frees it.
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
    // A by-reference value is a shallow copy whose target belongs to the caller, so it must
    // outlive this Arg and is not cleared here.
    if (!(value.vt & VT_BYREF)) VariantClear(&value);
}

LONG Client::findMethod(const std::u16string& name) const {
    ole::Bstr text(name);
    // Preset so a test can tell an add-in that wrote nothing from one that wrote a number; the
    // HRESULT is ignored.
    LONG number = -2;
    members_.extender().FindMethod(text.get(), &number);
    return number;
}

LONG Client::findProp(const std::u16string& name) const {
    ole::Bstr text(name);
    LONG number = -2;
    members_.extender().FindProp(text.get(), &number);
    return number;
}

namespace {
CallResult resultOf(HRESULT hr, const VARIANT& value) {
    CallResult result;
    result.hr = hr;
    result.type = value.vt;
    // Other types leave number at 0 and text empty, so check type first.
    if (value.vt == VT_I4) result.number = value.lVal;
    if (value.vt == VT_BSTR) result.text = ole::textOf(value.bstrVal);
    return result;
}
} // namespace

CallResult Client::call(const std::u16string& method, std::vector<Arg> args) {
    const LONG number = members_.findMethod(method);
    if (number < 0) throw std::runtime_error("no such method: " + u8(method));
    driver::Arguments params(args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        params.set(i, args[i].value);
    ole::Variant result;
    result.setText(u"host's previous value");
    const HRESULT hr = members_.callAsFunc(number, params, result);
    return resultOf(hr, *result.get());
}

std::u16string Client::text(const std::u16string& method, std::vector<Arg> args) {
    const CallResult result = call(method, std::move(args));
    // Taking the reports empties the list, so ones left by earlier calls also make this throw.
    auto reports = takeReports();
    if (!reports.empty())
        throw std::runtime_error(u8(method) + " reported: " + u8(reports.front().description));
    if (result.type != VT_BSTR) throw std::runtime_error(u8(method) + " gave no text");
    return result.text;
}

CallResult Client::get(const std::u16string& property) {
    ole::Variant value;
    // The number is passed on unchecked: if the lookup writes nothing, getProp receives -2 and its
    // HRESULT reaches the test.
    const HRESULT hr = members_.getProp(findProp(property), value);
    return resultOf(hr, *value.get());
}

HRESULT Client::set(const std::u16string& property, const Arg& value) {
    return members_.setProp(findProp(property), value.value);
}

} // namespace nomvex::test
