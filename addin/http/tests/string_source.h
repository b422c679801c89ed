// Feeds fixed bytes to a reader in pieces of a chosen size.
#pragma once

#include "byte_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace nomvex::http::test {

class StringSource : public ByteSource {
public:
    StringSource(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    size_t readSome(char* buffer, size_t capacity) override {
        size_t take = std::min({capacity, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, take);
        at_ += take;
        return take;
    }

private:
    std::string bytes_;
    size_t piece_;
    size_t at_ = 0;
};

} // namespace nomvex::http::test
