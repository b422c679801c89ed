// The arguments of one member call as the host passes them: a SAFEARRAY of
// VARIANTs, indexed from 0, owned and destroyed with this object.
#pragma once

#include "ole/variant.h"
#include "platform/com.h"

#include <cstddef>

namespace nomvex::driver {

class Arguments {
public:
    // `count` arguments, each VT_EMPTY.
    explicit Arguments(std::size_t count);
    ~Arguments();
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    std::size_t size() const { return size_; }
    // Stores a copy of the value at `index`.
    void set(std::size_t index, const VARIANT& value);
    void set(std::size_t index, std::u16string_view text);
    void set(std::size_t index, LONG number);
    // A copy of the value at `index`, as the add-in left it.
    void get(std::size_t index, ole::Variant& out) const;

    // What CallAsFunc and CallAsProc take.
    SAFEARRAY** array() { return &array_; }

private:
    SAFEARRAY* array_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace nomvex::driver
