#include "driver/object.h"

#include "ole/bstr.h"

#include <cstdio>

namespace nomvex::driver {

namespace {

std::string describe(const std::string& step, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return step + " failed with " + code;
}

// Element 0 of the host's array after GetInfo, as a number.
LONG versionOf(SAFEARRAY* info) {
    ole::Variant element;
    LONG index = 0;
    if (FAILED(SafeArrayGetElement(info, &index, element.get()))) return 0;
    ole::Variant number;
    if (FAILED(VariantChangeTypeEx(number.get(), element.get(), LOCALE_USER_DEFAULT, 0, VT_I4)))
        return 0;
    return number.get()->lVal;
}

} // namespace

CreationError::CreationError(const std::string& step, HRESULT result)
    : std::runtime_error(describe(step, result)), result_(result) {}

Object Object::create(IClassFactory& factory, IDispatch& connection) {
    Object object;
    ole::ComPtr<IUnknown> unknown;
    HRESULT hr = factory.CreateInstance(nullptr, IID_IUnknown, unknown.put());
    if (FAILED(hr) || !unknown) throw CreationError("IClassFactory.CreateInstance", hr);
    ole::ComPtr<IInitDone> initDone;
    hr = unknown->QueryInterface(IID_IInitDone, initDone.put());
    if (FAILED(hr) || !initDone) throw CreationError("QueryInterface(IInitDone)", hr);
    hr = unknown->QueryInterface(IID_ILanguageExtender, object.extender_.put());
    if (FAILED(hr) || !object.extender_)
        throw CreationError("QueryInterface(ILanguageExtender)", hr);

    // From here on the object owes a Done, whatever Init answers.
    object.initDone_ = std::move(initDone);
    hr = object.initDone_->Init(&connection);
    if (FAILED(hr)) throw CreationError("IInitDone.Init", hr); // ~Object runs Done

    SAFEARRAY* info = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    if (info) {
        if (SUCCEEDED(object.initDone_->GetInfo(&info))) object.version_ = versionOf(info);
        SafeArrayDestroy(info);
    }
    ole::Bstr name;
    if (SUCCEEDED(object.extender_->RegisterExtensionAs(name.put())))
        object.extensionName_ = ole::textOf(name.get());
    return object;
}

Object::Object(Object&& other) noexcept
    : initDone_(std::move(other.initDone_)), extender_(std::move(other.extender_)),
      version_(other.version_), extensionName_(std::move(other.extensionName_)) {}

Object::~Object() {
    if (initDone_) initDone_->Done();
}

LONG Object::findProp(std::u16string_view name) const {
    ole::Bstr text(name);
    LONG number = -1;
    if (extender_->FindProp(text.get(), &number) != S_OK) return -1;
    return number;
}

LONG Object::findMethod(std::u16string_view name) const {
    ole::Bstr text(name);
    LONG number = -1;
    if (extender_->FindMethod(text.get(), &number) != S_OK) return -1;
    return number;
}

LONG Object::paramCount(LONG method) const {
    LONG count = 0;
    if (FAILED(extender_->GetNParams(method, &count))) return 0;
    return count;
}

bool Object::hasReturnValue(LONG method) const {
    BOOL flag = FALSE;
    if (FAILED(extender_->HasRetVal(method, &flag))) return false;
    return flag != FALSE;
}

HRESULT Object::getProp(LONG property, ole::Variant& value) const {
    value.clear();
    return extender_->GetPropVal(property, value.get());
}

HRESULT Object::setProp(LONG property, const VARIANT& value) const {
    // The add-in copies what it keeps; the host's VARIANT stays the host's.
    return extender_->SetPropVal(property, const_cast<VARIANT*>(&value));
}

HRESULT Object::callAsFunc(LONG method, Arguments& args, ole::Variant& result) const {
    result.clear();
    return extender_->CallAsFunc(method, result.get(), args.array());
}

HRESULT Object::callAsProc(LONG method, Arguments& args) const {
    return extender_->CallAsProc(method, args.array());
}

HRESULT Object::call(std::u16string_view method, Arguments& args, ole::Variant& result) const {
    const LONG number = findMethod(method);
    if (number < 0) throw std::invalid_argument("the add-in has no method of that name");
    return callAsFunc(number, args, result);
}

} // namespace nomvex::driver
