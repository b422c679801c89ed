#include "container.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace formats::container {

namespace {

constexpr uint32_t kEnd = 0x7fffffff;
constexpr uint32_t kMinPage = 512;
// No entry of a processing comes near this; a file whose entry inflates
// further is refused rather than filling the memory.
constexpr size_t kMaxEntry = size_t(256) << 20;
// 0001-01-01 to 1970-01-01: 719,162 days.
constexpr Stamp kUnixEpoch = 719162ULL * 86400ULL * 10000ULL;

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}
uint32_t get32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(s[at + i]);
    return v;
}
uint64_t get64(std::string_view s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

std::string hex8(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// One document in one block: CR LF, size, page, next, CR LF, then the page.
void putBlock(std::string& out, std::string_view document, uint32_t page) {
    out += "\r\n" + hex8(uint32_t(document.size())) + " " + hex8(page) + " " + hex8(kEnd) + " \r\n";
    out += document;
    out.append(page - document.size(), '\0');
}

std::string entryHeader(const Entry& e) {
    std::string h;
    put64(h, e.created);
    put64(h, e.modified);
    put32(h, 0);
    for (unsigned char c : e.name) {
        if (c >= 0x80) throw ContainerError("entry name \"" + e.name + "\" is not ASCII");
        h += char(c);
        h += '\0';
    }
    put32(h, 0);
    return h;
}

uint32_t parseHex(std::string_view s, size_t at, std::string_view what) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 8; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            throw ContainerError(std::string(what) + ": a block header at offset " +
                                 std::to_string(at) + " is not hexadecimal");
        v = v * 16 + uint32_t(d);
    }
    return v;
}

// A document from its chain of blocks.
std::string readDocument(std::string_view s, uint32_t address, std::string_view what) {
    std::string out;
    uint32_t size = 0;
    bool first = true;
    size_t guard = 0;
    while (true) {
        if (size_t(address) + 31 > s.size())
            throw ContainerError(std::string(what) + ": a block at offset " +
                                 std::to_string(address) + " lies past the end (" +
                                 std::to_string(s.size()) + " bytes)");
        if (s.substr(address, 2) != "\r\n" || s.substr(address + 29, 2) != "\r\n")
            throw ContainerError(std::string(what) + ": no block header at offset " +
                                 std::to_string(address));
        uint32_t docSize = parseHex(s, address + 2, what);
        uint32_t page = parseHex(s, address + 11, what);
        uint32_t next = parseHex(s, address + 20, what);
        if (first) size = docSize;
        first = false;
        if (size_t(address) + 31 + page > s.size())
            throw ContainerError(std::string(what) + ": the block at offset " +
                                 std::to_string(address) + " runs past the end");
        size_t take = std::min<size_t>(page, size - out.size());
        out.append(s.substr(address + 31, take));
        if (out.size() >= size || next == kEnd) break;
        if (++guard > s.size() / 31)
            throw ContainerError(std::string(what) + ": a chain of blocks loops");
        address = next;
    }
    if (out.size() != size)
        throw ContainerError(std::string(what) + ": a document of " + std::to_string(size) +
                             " bytes ends after " + std::to_string(out.size()));
    return out;
}

} // namespace

Stamp stampFromUnixSeconds(int64_t seconds) {
    return kUnixEpoch + Stamp(seconds) * 10000ULL;
}
int64_t unixSecondsFromStamp(Stamp stamp) {
    return (int64_t(stamp) - int64_t(kUnixEpoch)) / 10000;
}

bool isContainer(std::string_view data) {
    return data.size() >= 16 && get32(data, 0) == kEnd;
}

std::string write(const std::vector<Entry>& entries, const Layout& layout) {
    // Addresses first: header, table, then per entry its header and body.
    std::vector<std::string> headers, bodies;
    for (const Entry& e : entries) {
        headers.push_back(entryHeader(e));
        bodies.push_back(layout.deflate ? deflateRaw(e.body) : e.body);
    }
    uint32_t tableSize = uint32_t(entries.size() * 12);
    uint32_t tablePage = layout.tablePage == 0 ? tableSize : std::max(layout.tablePage, tableSize);
    std::string table;
    uint32_t at = 16 + 31 + tablePage;
    std::vector<uint32_t> dataPages;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t headerAddress = at;
        at += 31 + uint32_t(headers[i].size());
        uint32_t dataAddress = at;
        dataPages.push_back(std::max<uint32_t>(kMinPage, uint32_t(bodies[i].size())));
        at += 31 + dataPages.back();
        put32(table, headerAddress);
        put32(table, dataAddress);
        put32(table, kEnd);
    }
    std::string out;
    put32(out, kEnd);
    put32(out, kMinPage);
    put32(out, layout.headerCount ? layout.headerCount : uint32_t(entries.size()));
    put32(out, 0);
    putBlock(out, table, tablePage);
    for (size_t i = 0; i < entries.size(); ++i) {
        putBlock(out, headers[i], uint32_t(headers[i].size()));
        putBlock(out, bodies[i], dataPages[i]);
    }
    return out;
}

Read read(std::string_view data, bool inflate, std::string_view what) {
    if (!isContainer(data))
        throw ContainerError(std::string(what) + ": not a container (no 0x7fffffff header)");
    Read r;
    r.pageSize = get32(data, 4);
    r.headerCount = get32(data, 8);
    std::string table = readDocument(data, 16, what);
    if (table.size() % 12 != 0)
        throw ContainerError(std::string(what) + ": a table of contents of " +
                             std::to_string(table.size()) + " bytes");
    for (size_t i = 0; i < table.size(); i += 12) {
        std::string header = readDocument(data, get32(table, i), what);
        if (header.size() < 24 || (header.size() - 24) % 2 != 0)
            throw ContainerError(std::string(what) + ": an entry header of " +
                                 std::to_string(header.size()) + " bytes");
        Entry e;
        e.created = get64(header, 0);
        e.modified = get64(header, 8);
        for (size_t k = 20; k + 4 < header.size(); k += 2) {
            if (header[k + 1] != 0 || uint8_t(header[k]) >= 0x80)
                throw ContainerError(std::string(what) + ": an entry name that is not ASCII");
            e.name += header[k];
        }
        std::string body = readDocument(data, get32(table, i + 4), what);
        e.body = inflate ? inflateRaw(body, std::string(what) + "/" + e.name) : body;
        r.entries.push_back(std::move(e));
    }
    return r;
}

std::string deflateRaw(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ContainerError("deflate: cannot start");
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = ::deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw ContainerError("deflate: the stream did not end");
    return out;
}

std::string inflateRaw(std::string_view data, std::string_view what) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw ContainerError(std::string(what) + ": cannot inflate");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    std::string out;
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw ContainerError(std::string(what) + ": not a deflate stream (" +
                                 (z.msg ? z.msg : "no message") + ")");
        }
        out.append(buf, sizeof buf - z.avail_out);
        if (out.size() > kMaxEntry) {
            inflateEnd(&z);
            throw ContainerError(std::string(what) + ": inflates past " +
                                 std::to_string(kMaxEntry >> 20) + " MiB");
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw ContainerError(std::string(what) + ": the deflate stream is cut short");
        }
    }
    size_t rest = z.avail_in;
    inflateEnd(&z);
    if (rest != 0)
        throw ContainerError(std::string(what) + ": " + std::to_string(rest) +
                             " bytes after the end of the deflate stream");
    return out;
}

} // namespace formats::container
