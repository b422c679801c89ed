#include "driver/members.h"

#include "ole/bstr.h"
#include "text/utf.h"

#include <cstdio>
#include <stdexcept>

namespace nomvex::driver {

std::string hresultText(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return code;
}

Members::Members(ole::ComPtr<ILanguageExtender> extender) : extender_(std::move(extender)) {
    if (!extender_) throw std::invalid_argument("no ILanguageExtender to reach the members by");
}

LONG Members::findProp(std::u16string_view name) const {
    ole::Bstr text(name);
    LONG number = -1;
    if (extender_->FindProp(text.get(), &number) != S_OK) return -1;
    return number;
}

LONG Members::findMethod(std::u16string_view name) const {
    ole::Bstr text(name);
    LONG number = -1;
    if (extender_->FindMethod(text.get(), &number) != S_OK) return -1;
    return number;
}

LONG Members::methodNumber(std::u16string_view name) const {
    const LONG number = findMethod(name);
    if (number < 0) throw std::invalid_argument("the add-in has no method " + text::toUtf8(name));
    return number;
}

LONG Members::paramCount(LONG method) const {
    LONG count = 0;
    if (FAILED(extender_->GetNParams(method, &count))) return 0;
    return count;
}

bool Members::hasReturnValue(LONG method) const {
    BOOL flag = FALSE;
    if (FAILED(extender_->HasRetVal(method, &flag))) return false;
    return flag != FALSE;
}

HRESULT Members::getProp(LONG property, ole::Variant& value) const {
    value.clear();
    return extender_->GetPropVal(property, value.get());
}

HRESULT Members::setProp(LONG property, const VARIANT& value) const {
    // The add-in copies what it keeps; the host's VARIANT stays the host's.
    return extender_->SetPropVal(property, const_cast<VARIANT*>(&value));
}

HRESULT Members::callAsFunc(LONG method, Arguments& args, ole::Variant& result) const {
    return extender_->CallAsFunc(method, result.get(), args.array());
}

HRESULT Members::callAsProc(LONG method, Arguments& args) const {
    return extender_->CallAsProc(method, args.array());
}

HRESULT Members::call(std::u16string_view method, Arguments& args, ole::Variant& result) const {
    return callAsFunc(methodNumber(method), args, result);
}

std::u16string Members::callWithTexts(LONG method,
                                      std::initializer_list<std::u16string_view> texts) const {
    Arguments args(texts.size());
    std::size_t index = 0;
    for (const auto text : texts)
        args.set(index++, text);
    ole::Variant result;
    if (const HRESULT hr = callAsFunc(method, args, result); FAILED(hr))
        throw std::runtime_error("CallAsFunc of method number " + std::to_string(method) +
                                 " failed with " + hresultText(hr));
    if (result.type() == VT_BSTR) return ole::textOf(result.get()->bstrVal);
    if (result.type() != VT_I4) return {};
    const std::string digits = std::to_string(result.get()->lVal);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string Members::callWithTexts(std::u16string_view method,
                                      std::initializer_list<std::u16string_view> texts) const {
    return callWithTexts(methodNumber(method), texts);
}

} // namespace nomvex::driver
