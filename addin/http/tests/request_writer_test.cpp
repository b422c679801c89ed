#include "request_writer.h"

#include <gtest/gtest.h>

using namespace nomvex::http;

namespace {
const std::string accept =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
const std::string agent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
} // namespace

TEST(RequestWriter, PostDirectToPlainHttp) {
    EXPECT_EQ(buildRequest("POST", parseUrl("http://gate:8080/send.xml?a=1"), "<x/>", {}),
              "POST /send.xml?a=1 HTTP/1.0\r\nHost: gate:8080\r\nContent-Length: 4\r\n" + accept +
                  agent + "Connection: keep-alive\r\n\r\n<x/>");
}

TEST(RequestWriter, PostThroughProxyNamesTheWholeUrl) {
    RequestOptions options;
    options.throughProxy = true;
    options.proxyAuthorization = "Basic dTpw";
    options.cookie = "a=1; b=2";
    EXPECT_EQ(buildRequest("POST", parseUrl("http://gate/send.xml"), "", options),
              "POST http://gate/send.xml HTTP/1.0\r\nHost: gate\r\nContent-Length: 0\r\n" + accept +
                  agent +
                  "Proxy-Connection: keep-alive\r\nProxy-Authorization: Basic dTpw\r\n"
                  "Cookie: a=1; b=2\r\n\r\n");
}

TEST(RequestWriter, HttpsCarriesNoConnectionHeaders) {
    RequestOptions options;
    options.throughProxy = true; // inside a tunnel: the origin sees an ordinary request
    options.proxyAuthorization = "Basic dTpw";
    EXPECT_EQ(buildRequest("POST", parseUrl("https://gate:7214/send.xml"), "b", options),
              "POST /send.xml HTTP/1.0\r\nHost: gate:7214\r\nContent-Length: 1\r\n" + accept +
                  agent + "\r\nb");
}

TEST(RequestWriter, GetAfter303HasNoBody) {
    EXPECT_EQ(buildRequest("GET", parseUrl("http://gate/result"), "<x/>", {}),
              "GET /result HTTP/1.0\r\nHost: gate\r\n" + accept + agent +
                  "Connection: keep-alive\r\n\r\n");
}

TEST(RequestWriter, ConnectNamesHostAndPort) {
    EXPECT_EQ(buildConnect(parseUrl("https://gate/send.xml"), ""),
              "CONNECT gate:443 HTTP/1.0\r\nHost: gate\r\n" + agent +
                  "Pragma: no-cache\r\nProxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(buildConnect(parseUrl("https://gate:7214/"), "Basic dTpw"),
              "CONNECT gate:7214 HTTP/1.0\r\nHost: gate:7214\r\n" + agent +
                  "Pragma: no-cache\r\nProxy-Connection: keep-alive\r\n"
                  "Proxy-Authorization: Basic dTpw\r\n\r\n");
}
