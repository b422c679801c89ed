// A run of bytes in one block that grows at its end. It grows with realloc,
// so a block the system maps on its own (a large one) is extended in place
// or moved by the page tables, without a second copy beside the first. The
// first block is already that large (glibc maps blocks from 128 KiB on):
// pages not yet written cost no memory, and a growing mailing is never
// copied from block to block on the way.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace nomvex::xml {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { std::free(data_); }

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

    // Makes room for bytes more, so that appending them cannot fail.
    void reserveMore(std::size_t bytes) {
        if (capacity_ - size_ >= bytes) return;
        if (bytes > static_cast<std::size_t>(-1) / 2 - size_) throw std::bad_alloc();
        // Doubling keeps the appends linear; pages never written cost nothing.
        std::size_t capacity = capacity_ ? capacity_ * 2 : kFirstBlock;
        if (capacity < size_ + bytes) capacity = size_ + bytes;
        void* grown = std::realloc(data_, capacity);
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }

    // Within the room reserveMore made.
    void put(char byte) { data_[size_++] = byte; }
    void put(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }

    void append(std::string_view bytes) {
        reserveMore(bytes.size());
        put(bytes);
    }

    void truncate(std::size_t size) {
        if (size < size_) size_ = size;
    }

private:
    static constexpr std::size_t kFirstBlock = 256 * 1024;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace nomvex::xml
