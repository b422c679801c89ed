/*
 * Checks the parsing of HTTP answers from a byte source: status line, headers, and the body framed
 * by length, chunks or the closing of the connection. readHead must run first, because readBody
 * takes the head it returns to decide how the body is framed. Both pull from the same source, so
 * what is left unread after the head is where the body starts. Bad, cut or oversized input ends in
 * an AnswerError, and the tests compare its text as well as its type. AnswerLimits replaces the
 * default bounds with small ones where a test needs to cross them cheaply.
 */
#include "answer_reader.h"
#include "string_source.h"

#include <gtest/gtest.h>

using namespace nomvex::http;
using nomvex::http::test::StringSource;

namespace {

struct Case {
    const char* name;
    std::string bytes;
    int status;
    std::string body;
};

// The status is handed out before the body is read, so a caller has it even if readBody then
// throws. The piece size goes to the source, which lets one answer arrive split in different ways.
std::string readAll(const std::string& bytes, size_t piece, int* status = nullptr) {
    StringSource source(bytes, piece);
    AnswerReader reader(source);
    AnswerHead head = reader.readHead();
    if (status) *status = head.status;
    return reader.readBody(head);
}

} // namespace

TEST(AnswerReader, ReadsEveryFramingWhateverThePieces) {
    // In the first chunked case, sizes 3 and 4 give "<da" and "ta/>", seven bytes joined into
    // "<data/>"; the extension after the semicolon and the trailer must not leak into the body. In
    // the case with both headers a length of 99 would run past the end, so it must be ignored.
    const Case cases[] = {
        {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"length ignores the rest", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhello", 200, "he"},
        {"close-delimited", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n<data/>\r\n", 200, "<data/>\r\n"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\n<da\r\n"
         "4\r\nta/>\r\n0\r\nX-Trailer: 1\r\n\r\n",
         200, "<data/>"},
        {"chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
         "A\r\n0123456789\r\n0\r\n\r\n",
         200, "0123456789"},
        {"chunked closed after last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n", 200, "x"},
        {"bare LF lines", "HTTP/1.1 201 Created\nContent-Length: 2\n\nok", 201, "ok"},
        {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nz", 200, "z"},
        {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nab", 200, "ab"},
        {"folded header", "HTTP/1.1 200 OK\r\nX-Long: a\r\n  b\r\nContent-Length: 1\r\n\r\nq", 200,
         "q"},
        {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 204, ""},
        {"empty length body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, ""},
    };
    for (const auto& c : cases) {
        // Pieces of 1 split every CRLF and every number, pieces of 3 cut at shifting places, and
        // 100000 is longer than any case here, so it covers an answer that arrives whole.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{100000}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            int status = 0;
            EXPECT_EQ(readAll(c.bytes, piece, &status), c.body);
            EXPECT_EQ(status, c.status);
        }
    }
}

TEST(AnswerReader, KeepsStatusLineAndHeadersAsReceived) {
    StringSource source("HTTP/1.1 500 Internal Server Error\r\nSet-Cookie: a=1\r\n"
                        "set-cookie:b=2  \r\nLocation: /x\r\n\r\n",
                        7);
    AnswerReader reader(source);
    AnswerHead head = reader.readHead();
    EXPECT_EQ(head.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(head.status, 500);
    // Lookup ignores letter case and keeps the order of arrival. The second value has no space
    // after its colon and two at its end, yet comes out as "b=2".
    EXPECT_EQ(head.headerValues("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(head.header("location"), "/x");
    EXPECT_FALSE(head.header("Content-Length"));
}

TEST(AnswerReader, RefusesMalformedAndCutAnswersWithAReason) {
    // The reason is only a part of the message. Some pairs differ by little: no bytes at all is
    // "without an answer", while a cut head or body is "before the end". Eighteen hex digits F
    // need 72 bits, more than a 64-bit size holds. In the chunk of size 2 the letter c stands
    // where the line end must be.
    const std::pair<std::string, std::string> cases[] = {
        {"", "закрыто без ответа"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "закрыто до конца ответа"},
        {"HTTP/1.1 200 OK\r\nContent-Le", "закрыто до конца ответа"},
        {"<html>hello</html>\r\n\r\n", "строка статуса не распознана"},
        {"HTTP/1.1 2000 OK\r\n\r\n", "строка статуса не распознана"},
        {"HTTP/1.1 20 OK\r\n\r\n", "строка статуса не распознана"},
        {"ICY 200 OK\r\n\r\n", "строка статуса не распознана"},
        {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "неверная строка заголовка"},
        {"HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", "неверная строка заголовка"},
        {"HTTP/1.1 200 OK\r\n continued\r\n\r\n", "начинается с пробела"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "Content-Length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "Content-Length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "противоречивые"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "размер блока"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n",
         "слишком большой блок"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         "нет конца строки"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "закрыто до конца"},
        {"HTTP/1.1 200 OK\r\n" + std::string(20000, 'X') + ": y\r\n\r\n", "слишком длинная"},
        {"HTTP/1.1 200 OK\r\n" + std::string(20000, 'X'), "слишком длинная"},
    };
    for (const auto& [bytes, reason] : cases) {
        // Shortened because two cases carry a header name of 20000 characters.
        SCOPED_TRACE(bytes.substr(0, 60));
        try {
            readAll(bytes, 5);
            ADD_FAILURE() << "no error";
        } catch (const AnswerError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST(AnswerReader, BoundsTheWholeHeadAndTheHeaderCount) {
    // These 300 headers take under 3 KB together, so it is their number that must be refused.
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 300; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_THROW(readAll(many + "\r\n", 4096), AnswerError);

    // Only ten headers this time, but about 80 KB in all, so the total size must be refused.
    std::string big = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 10; ++i)
        big += "X-" + std::to_string(i) + ": " + std::string(8000, 'v') + "\r\n";
    EXPECT_THROW(readAll(big + "\r\n", 4096), AnswerError);
}

namespace {

// A head, then body bytes without end; counts what it has handed out.
class EndlessSource : public ByteSource {
public:
    explicit EndlessSource(std::string head) : head_(std::move(head)) {}
    // It never returns 0, so a reader that waited for the end would not stop by itself. At most
    // 4096 bytes go out per call, which keeps served() a close measure of how much the reader
    // asked for.
    size_t readSome(char* buffer, size_t capacity) override {
        size_t take = std::min(capacity, size_t{4096});
        for (size_t i = 0; i < take; ++i, ++served_)
            buffer[i] = served_ < head_.size() ? head_[served_] : 'x';
        return take;
    }
    size_t served() const { return served_; }

private:
    std::string head_;
    size_t served_ = 0;
};

} // namespace

TEST(AnswerReader, RefusesABodyOverItsLimitBeforeHoldingIt) {
    // Hex 40000000 is 1073741824, the same gigabyte as in the length case, and both must fail on
    // the announced size. The chunks 1F4 and 1F5 are 500 and 501 bytes: each fits in 1000, their
    // sum of 1001 does not.
    const std::pair<const char*, std::string> cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n"},
        {"one chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\n"},
        {"chunks adding up", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1F4\r\n" +
                                 std::string(500, 'a') + "\r\n1F5\r\n"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\n"},
        {"unknown coding, up to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"},
    };
    for (const auto& [name, head] : cases) {
        SCOPED_TRACE(name);
        EndlessSource source(head);
        AnswerLimits limits;
        limits.bodyBytes = 1000;
        AnswerReader reader(source, limits);
        AnswerHead parsed = reader.readHead();
        try {
            reader.readBody(parsed);
            ADD_FAILURE() << "no error";
        } catch (const AnswerError& error) {
            EXPECT_EQ(std::string(error.what()), "тело ответа больше 1000 байт");
        }
        // Never more than a few reads beyond the limit.
        EXPECT_LT(source.served(), head.size() + 1000 + 64 * 1024);
    }

    // Up to the limit is taken, in every framing.
    for (const std::string& bytes :
         {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'b'),
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n" + std::string(1000, 'b') +
              "\r\n0\r\n\r\n",
          "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'b')}) {
        // The limit is inclusive: 1000 bytes pass, and the chunk size 3E8 is exactly 1000. Pieces
        // of 300 make the body arrive over several reads.
        StringSource source(bytes, 300);
        AnswerLimits limits;
        limits.bodyBytes = 1000;
        AnswerReader reader(source, limits);
        EXPECT_EQ(reader.readBody(reader.readHead()), std::string(1000, 'b'));
    }
}

TEST(AnswerReader, ChunkSizeLineHasItsOwnLimit) {
    AnswerLimits limits;
    limits.chunkSizeLineBytes = 16;
    // The size itself is a valid 1, but the line with its extension is 22 characters against a
    // limit of 16. The head is read outside the try block, so this limit must not touch header
    // lines.
    StringSource source("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" +
                            std::string(20, 'e') + "\r\nx\r\n0\r\n\r\n",
                        64);
    AnswerReader reader(source, limits);
    AnswerHead head = reader.readHead();
    try {
        reader.readBody(head);
        ADD_FAILURE() << "no error";
    } catch (const AnswerError& error) {
        EXPECT_EQ(std::string(error.what()), "слишком длинная строка размера блока");
    }
}
