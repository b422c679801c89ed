#include "platform/identity/uuid.h"

#include <cstring>
#include <random>
#include <vector>

namespace bsl::identity {
namespace {

uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// SHA-1 of a short message: only name-based identifiers need it, so the
// whole message is in memory.
std::array<uint8_t, 20> sha1(const std::vector<uint8_t>& message) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<uint8_t> m = message;
    uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56)
        m.push_back(0);
    for (int i = 7; i >= 0; --i)
        m.push_back(static_cast<uint8_t>(bits >> (i * 8)));
    for (size_t block = 0; block < m.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(m[block + i * 4]) << 24 |
                   static_cast<uint32_t>(m[block + i * 4 + 1]) << 16 |
                   static_cast<uint32_t>(m[block + i * 4 + 2]) << 8 | m[block + i * 4 + 3];
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(h[i / 4] >> (24 - (i % 4) * 8));
    return out;
}

void stamp(Uuid& id, uint8_t version) {
    id.bytes[6] = static_cast<uint8_t>((id.bytes[6] & 0x0F) | (version << 4));
    id.bytes[8] = static_cast<uint8_t>((id.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashAt(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

bool Uuid::isNil() const {
    for (uint8_t b : bytes)
        if (b) return false;
    return true;
}

std::string Uuid::text() const {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isDashAt(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        uint8_t& b = id.bytes[nibble / 2];
        b = static_cast<uint8_t>(nibble % 2 ? (b | d) : (d << 4));
        ++nibble;
    }
    return id;
}

Uuid Uuid::random() {
    static thread_local std::random_device device;
    Uuid id;
    for (size_t i = 0; i < 16; i += 4) {
        uint32_t r = device();
        std::memcpy(&id.bytes[i], &r, 4);
    }
    stamp(id, 4);
    return id;
}

Uuid Uuid::fromName(const Uuid& nameSpace, std::string_view name) {
    std::vector<uint8_t> message(nameSpace.bytes.begin(), nameSpace.bytes.end());
    message.insert(message.end(), name.begin(), name.end());
    auto digest = sha1(message);
    Uuid id;
    std::memcpy(id.bytes.data(), digest.data(), 16);
    stamp(id, 5);
    return id;
}

} // namespace bsl::identity
