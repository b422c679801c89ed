// The platform's 8.x file container (external processings and reports): a
// 16-byte header, a table of contents, and documents stored in chains of
// blocks; every entry is a header (times, name) and a body. At the top level
// bodies are raw deflate; an entry whose body is itself a container (its
// first word 0x7fffffff) keeps its own entries stored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formats::container {

// Times in the entry headers: units of 100 microseconds since 0001-01-01.
using Stamp = uint64_t;
Stamp stampFromUnixSeconds(int64_t seconds);
int64_t unixSecondsFromStamp(Stamp stamp);

struct Entry {
    std::string name; // ASCII (identifiers and the fixed names)
    std::string body; // uncompressed bytes
    Stamp created = 0;
    Stamp modified = 0;
};

struct Layout {
    // The third header word. The platform writes the number of entries, but
    // 1 in an object module's {info, text} container.
    uint32_t headerCount = 0; // 0: the number of entries
    // The page of the table of contents: 512, or 0 for exactly its size (the
    // object module's container).
    uint32_t tablePage = 512;
    // Top level: bodies are raw deflate.
    bool deflate = false;
};

class ContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Entries are written in the order given.
std::string write(const std::vector<Entry>& entries, const Layout& layout);

struct Read {
    uint32_t headerCount = 0;
    uint32_t pageSize = 0;
    std::vector<Entry> entries;
};
// `inflate`: the bodies are raw deflate (the top level). `what` names the
// container in messages. Every offset is checked against the data.
Read read(std::string_view data, bool inflate, std::string_view what);

bool isContainer(std::string_view data);

std::string deflateRaw(std::string_view data);
std::string inflateRaw(std::string_view data, std::string_view what);

} // namespace formats::container
