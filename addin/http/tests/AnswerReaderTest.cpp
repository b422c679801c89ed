#include "AnswerReader.h"
#include "StringSource.h"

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

std::string readAll(const std::string& bytes, size_t piece, int* status = nullptr) {
    StringSource source(bytes, piece);
    AnswerReader reader(source);
    AnswerHead head = reader.readHead();
    if (status) *status = head.status;
    return reader.readBody(head);
}

} // namespace

TEST(AnswerReader, ReadsEveryFramingWhateverThePieces) {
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
    EXPECT_EQ(head.headerValues("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(head.header("location"), "/x");
    EXPECT_FALSE(head.header("Content-Length"));
}

TEST(AnswerReader, RefusesMalformedAndCutAnswersWithAReason) {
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
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 300; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_THROW(readAll(many + "\r\n", 4096), AnswerError);

    std::string big = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 10; ++i)
        big += "X-" + std::to_string(i) + ": " + std::string(8000, 'v') + "\r\n";
    EXPECT_THROW(readAll(big + "\r\n", 4096), AnswerError);
}
