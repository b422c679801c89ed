// A failure inside a member: its message is what the 1C user reads.
#pragma once

#include "text/utf.h"

#include <exception>
#include <string>

namespace nomvex {

class Failure : public std::exception {
public:
    explicit Failure(std::u16string message)
        : message_(std::move(message)), utf8_(text::toUtf8(message_)) {}
    const std::u16string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::u16string message_;
    std::string utf8_;
};

} // namespace nomvex
