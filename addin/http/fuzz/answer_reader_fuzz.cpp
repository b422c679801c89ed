// libFuzzer target: any bytes from a server, cut into pieces of any size,
// must end in an answer or an AnswerError, never in a crash or a hang. A
// proxy's challenges in the head are parsed too, their tokens decoded.
#include "answer_reader.h"
#include "digests.h"
#include "proxy_auth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class PieceSource : public nomvex::http::ByteSource {
public:
    PieceSource(const uint8_t* data, size_t size, size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    size_t readSome(char* buffer, size_t capacity) override {
        size_t take = std::min({capacity, piece_, size_ - at_});
        std::memcpy(buffer, data_ + at_, take);
        at_ += take;
        return take;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t piece_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the bytes arrive.
    size_t piece = data[0] == 0 ? 1 << 16 : data[0];
    PieceSource source(data + 1, size - 1, piece);
    nomvex::http::AnswerLimits limits;
    limits.lineBytes = 512; // small bounds let the fuzzer reach them
    limits.headerBytes = 2048;
    limits.headerCount = 20;
    limits.chunkSizeLineBytes = 64;
    limits.bodyBytes = 4096;
    nomvex::http::AnswerReader reader(source, limits);
    try {
        nomvex::http::AnswerHead head = reader.readHead();
        for (const auto& challenge :
             nomvex::http::parseChallenges(head.headerValues("Proxy-Authenticate")))
            (void)nomvex::http::base64Decode(challenge.token);
        std::string body = reader.readBody(head);
        (void)body;
    } catch (const nomvex::http::AnswerError&) {
    }
    return 0;
}
