#include "name_uuid.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace formats {

namespace {

std::array<uint8_t, 20> sha1(const std::string& message) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = message;
    uint64_t bits = uint64_t(message.size()) * 8;
    m += char(0x80);
    while (m.size() % 64 != 56)
        m += '\0';
    for (int i = 7; i >= 0; --i)
        m += char((bits >> (8 * i)) & 0xFF);
    auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (size_t chunk = 0; chunk < m.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(uint8_t(m[chunk + 4 * i])) << 24) |
                   (uint32_t(uint8_t(m[chunk + 4 * i + 1])) << 16) |
                   (uint32_t(uint8_t(m[chunk + 4 * i + 2])) << 8) |
                   uint32_t(uint8_t(m[chunk + 4 * i + 3]));
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i)
        out[i] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool isUuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : hexDigit(t[i]) < 0) return false;
    }
    return true;
}

std::string nameUuid(std::string_view ns, std::string_view name) {
    if (!isUuid(ns)) throw std::invalid_argument("not an identifier: " + std::string(ns));
    std::string message;
    for (size_t i = 0; i < ns.size(); ++i) {
        if (ns[i] == '-') continue;
        int hi = hexDigit(ns[i]), lo = hexDigit(ns[i + 1]);
        message += char(hi * 16 + lo);
        ++i;
    }
    message += name;
    auto d = sha1(message);
    d[6] = uint8_t((d[6] & 0x0F) | 0x50);
    d[8] = uint8_t((d[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
    }
    return out;
}

std::string projectNamespace() {
    static const std::string ns =
        nameUuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8", "urn:nomvex:onec");
    return ns;
}

} // namespace formats
