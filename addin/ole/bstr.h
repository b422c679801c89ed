// An owned BSTR.
#pragma once

#include "../platform/com.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace nomvex::ole {

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text)
        : value_(SysAllocStringLen(as_ole(text.data()), static_cast<UINT>(text.size()))) {
        if (!value_) throw std::bad_alloc();
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Bstr() { reset(); }

    BSTR get() const { return value_; }
    BSTR release() { return std::exchange(value_, nullptr); }
    void reset(BSTR value = nullptr) {
        if (value_) SysFreeString(value_);
        value_ = value;
    }
    BSTR* put() {
        reset();
        return &value_;
    }

private:
    BSTR value_ = nullptr;
};

// The text of a BSTR that we do not own; null reads as empty.
inline std::u16string textOf(BSTR value) {
    return value ? std::u16string(as_u16(value), SysStringLen(value)) : std::u16string();
}

} // namespace nomvex::ole
