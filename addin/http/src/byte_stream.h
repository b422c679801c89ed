// What the answer reader and the request writer need of a connection.
#pragma once

#include <cstddef>
#include <string_view>

namespace nomvex::http {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads at most capacity bytes; returns 0 when the peer has closed.
    // Throws HttpError on a transport failure or a time-out.
    virtual size_t readSome(char* buffer, size_t capacity) = 0;
};

class ByteStream : public ByteSource {
public:
    // Sends every byte or throws HttpError.
    virtual void writeAll(std::string_view bytes) = 0;
};

} // namespace nomvex::http
