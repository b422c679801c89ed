#include "driver/object.h"

#include "ole/bstr.h"

namespace nomvex::driver {

namespace {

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
    : std::runtime_error(step + " failed with " + hresultText(result)), result_(result) {}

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
    : Members(std::move(other)), initDone_(std::move(other.initDone_)), version_(other.version_),
      extensionName_(std::move(other.extensionName_)) {}

Object::~Object() {
    if (initDone_) initDone_->Done();
}

} // namespace nomvex::driver
