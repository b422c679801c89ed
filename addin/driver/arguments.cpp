#include "driver/arguments.h"

#include <new>
#include <stdexcept>

namespace nomvex::driver {

Arguments::Arguments(std::size_t count)
    : array_(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count))), size_(count) {
    if (!array_) throw std::bad_alloc();
}

Arguments::~Arguments() {
    SafeArrayDestroy(array_);
}

void Arguments::set(std::size_t index, const VARIANT& value) {
    if (index >= size_) throw std::out_of_range("argument index past the call's arguments");
    LONG at = static_cast<LONG>(index);
    // SafeArrayPutElement copies the VARIANT (its text included).
    const HRESULT hr = SafeArrayPutElement(array_, &at, const_cast<VARIANT*>(&value));
    if (FAILED(hr)) throw std::runtime_error("SafeArrayPutElement failed for an argument");
}

void Arguments::set(std::size_t index, std::u16string_view text) {
    ole::Variant value;
    value.setText(text);
    set(index, *value.get());
}

void Arguments::set(std::size_t index, LONG number) {
    ole::Variant value;
    value.setLong(number);
    set(index, *value.get());
}

void Arguments::get(std::size_t index, ole::Variant& out) const {
    if (index >= size_) throw std::out_of_range("argument index past the call's arguments");
    out.clear();
    LONG at = static_cast<LONG>(index);
    const HRESULT hr = SafeArrayGetElement(array_, &at, out.get());
    if (FAILED(hr)) throw std::runtime_error("SafeArrayGetElement failed for an argument");
}

} // namespace nomvex::driver
