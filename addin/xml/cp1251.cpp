// windows-1251, the Cyrillic code page of Russian Windows, as a libxml2
// encoding. libxml2 knows only a few encodings without iconv, and the
// add-in's Windows build has no iconv; registering our own table makes
// answers in this code page read the same on every platform.
#include "cp1251.h"

#include <libxml/encoding.h>

#include <mutex>

namespace nomvex::xml {
namespace {

// Characters of the bytes 0x80 to 0xFF (0x98 is unassigned).
constexpr char16_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

int decode(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
    int read = 0, written = 0;
    while (read < *inLength) {
        const unsigned char byte = in[read];
        const char16_t c = byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
        const int need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (written + need > *outLength) break;
        if (need == 1) {
            out[written++] = static_cast<unsigned char>(c);
        } else if (need == 2) {
            out[written++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[written++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out[written++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[written++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[written++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
        ++read;
    }
    *inLength = read;
    *outLength = written;
    return written;
}

int encode(unsigned char* out, int* outLength, const unsigned char* in, int* inLength) {
    int read = 0, written = 0;
    while (read < *inLength && written < *outLength) {
        unsigned int c = in[read];
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (read + length > *inLength) break; // wait for the rest of the sequence
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (in[read + k] & 0x3F);
        if (length == 2)
            c &= 0x7FF;
        else if (length == 3)
            c &= 0xFFFF;
        else if (length == 4)
            c &= 0x1FFFFF;
        unsigned char byte = 0;
        if (c < 0x80) {
            byte = static_cast<unsigned char>(c);
        } else {
            int found = -1;
            for (int i = 0; i < 128; ++i)
                if (kUpperHalf[i] == c) found = i;
            if (found < 0) {
                *inLength = read;
                *outLength = written;
                return -2; // not representable
            }
            byte = static_cast<unsigned char>(0x80 + found);
        }
        out[written++] = byte;
        read += length;
    }
    *inLength = read;
    *outLength = written;
    return written;
}

} // namespace

void registerWindows1251() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The handler registers itself under its name; the aliases follow.
        xmlNewCharEncodingHandler("windows-1251", decode, encode);
        xmlAddEncodingAlias("windows-1251", "cp1251");
        xmlAddEncodingAlias("windows-1251", "win-1251");
    });
}

} // namespace nomvex::xml
