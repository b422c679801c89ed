// An owned VARIANT, cleared on destruction.
#pragma once

#include "../platform/com.h"
#include "bstr.h"

#include <string_view>

namespace nomvex::ole {

class Variant {
public:
    Variant() { VariantInit(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&value_); }

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }
    VARTYPE type() const { return value_.vt; }

    void clear() { VariantClear(&value_); }
    void setEmpty() { clear(); }
    void setLong(LONG value) {
        clear();
        value_.vt = VT_I4;
        value_.lVal = value;
    }
    void setText(std::u16string_view text) {
        Bstr owned(text);
        clear();
        value_.vt = VT_BSTR;
        value_.bstrVal = owned.release();
    }

private:
    VARIANT value_;
};

} // namespace nomvex::ole
