// An owned COM interface reference.
#pragma once

#include "../platform/com.h"

#include <utility>

namespace nomvex::ole {

template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, nullptr));
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes a reference of its own.
    static ComPtr share(T* value) {
        ComPtr p;
        p.value_ = value;
        if (value) value->AddRef();
        return p;
    }

    T* get() const { return value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    void reset(T* value = nullptr) {
        if (value_) value_->Release();
        value_ = value;
    }
    void** put() {
        reset();
        return reinterpret_cast<void**>(&value_);
    }

private:
    T* value_ = nullptr;
};

} // namespace nomvex::ole
