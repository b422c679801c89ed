#include "nomvex/http/http_client.h"

#include "answer_reader.h"
#include "cookie_jar.h"
#include "proxy_auth.h"
#include "request_writer.h"
#include "text_util.h"
#include "url.h"
#include "net/tcp_connection.h"
#include "platform/security_context.h"
#include "tls/openssl_api.h"
#include "tls/tls_stream.h"

#include <algorithm>
#include <optional>

namespace nomvex::http {

namespace {

// One connection of an exchange with the answer whose head has been read.
struct OpenAnswer {
    std::unique_ptr<TcpConnection> tcp;
    std::unique_ptr<TlsStream> tls; // over tcp, so released first
    std::unique_ptr<AnswerReader> reader;
    AnswerHead head;
    std::string peer;
    std::optional<std::string> body; // when read already, with the head
};

template <typename Step> auto readingFrom(const std::string& peer, Step step) {
    try {
        return step();
    } catch (const AnswerError& error) {
        throw HttpError("Неверный ответ от " + peer + ": " + error.what());
    }
}

// Whether the connection stays open after this answer, for a request sent
// as HTTP/1.0: only when the peer says keep-alive and the body's end is known.
// Reads an answer, head and body, that the peer sent before it closed on
// the request; false when there is no whole answer to read.
bool readEarlyAnswer(OpenAnswer& answer) {
    try {
        answer.head = answer.reader->readHead();
        answer.body = answer.reader->readBody(answer.head);
        return true;
    } catch (const AnswerError&) {
        return false;
    } catch (const HttpError&) {
        return false;
    }
}

bool keepsConnection(const AnswerHead& head) {
    bool keepAlive = false;
    for (const char* name : {"Connection", "Proxy-Connection"})
        for (const auto& value : head.headerValues(name))
            for (auto option : listItems(value)) {
                if (equalsIgnoreCase(option, "close")) return false;
                keepAlive = keepAlive || equalsIgnoreCase(option, "keep-alive");
            }
    return keepAlive && head.bodyEndIsMarked();
}

} // namespace

struct HttpClient::State {
    ProxySettings proxy;
    bool followRedirects = false;
    std::chrono::milliseconds readTimeout = defaultReadTimeout;
    std::chrono::milliseconds exchangeTimeout = defaultExchangeTimeout;
    Timeouts timeouts; // of the post under way
    AnswerLimits answerLimits;
    std::string openSslFolder;
    CookieJar cookies;
    ProxyAuth proxyAuth;

    bool viaProxy() const { return !proxy.server.empty(); }
    OpenAnswer send(const Url& url, const std::string& method, std::string_view body);
    bool answerChallenge(OpenAnswer& answer, int& authTries);
};

// Takes a proxy's 407 and tells whether the next try goes over the same
// connection (an NTLM or Negotiate handshake), its body then read off.
bool HttpClient::State::answerChallenge(OpenAnswer& answer, int& authTries) {
    const AnswerHead& head = answer.head;
    if (++authTries > proxyAuthTries) throw HttpError(head.statusLine, head.status);
    const bool canKeep = keepsConnection(head);
    proxyAuth.challenged(head.headerValues("Proxy-Authenticate"), proxy, answer.peer,
                         head.statusLine, canKeep);
    if (!canKeep || !proxyAuth.connectionBound()) return false;
    readingFrom(answer.peer, [&] { return answer.reader->readBody(head); });
    return true;
}

OpenAnswer HttpClient::State::send(const Url& url, const std::string& method,
                                   std::string_view body) {
    int authTries = 0;
    OpenAnswer kept; // the connection of a handshake under way
    while (true) {
        OpenAnswer answer = std::move(kept); // leaves kept without a connection
        if (!answer.tcp) {
            const std::string host = viaProxy() ? std::string(trimmed(proxy.server)) : url.host;
            const int port = viaProxy() ? proxy.port : url.port;
            answer.tcp = std::make_unique<TcpConnection>(host, port, timeouts);
            answer.peer = answer.tcp->peer();
            answer.reader = std::make_unique<AnswerReader>(*answer.tcp, answerLimits);
        }
        ByteStream* stream = answer.tcp.get();

        if (url.secure) {
            if (viaProxy()) {
                answer.tcp->writeAll(
                    buildConnect(url, proxyAuth.authorization(proxy, "CONNECT", url.authority())));
                answer.head = readingFrom(answer.peer, [&] { return answer.reader->readHead(); });
                if (answer.head.status == 407) {
                    if (answerChallenge(answer, authTries)) kept = std::move(answer);
                    continue;
                }
                if (answer.head.status / 100 != 2)
                    throw HttpError(answer.head.statusLine, answer.head.status);
            }
            // Nothing follows the proxy's answer before the TLS client speaks
            // first, so the plain reader holds no byte of the tunnel.
            const ossl::Api& api = ossl::Library::get(openSslFolder);
            answer.reader.reset();
            answer.tls = std::make_unique<TlsStream>(api, *answer.tcp, url.host, url.authority());
            stream = answer.tls.get();
            answer.peer = url.authority();
            answer.reader = std::make_unique<AnswerReader>(*stream, answerLimits);
        }

        RequestOptions options;
        options.throughProxy = viaProxy() && !url.secure;
        if (options.throughProxy)
            options.proxyAuthorization = proxyAuth.authorization(proxy, method, url.absolute());
        options.cookie = cookies.headerFor(url);
        try {
            stream->writeAll(buildRequestHead(method, url, body.size(), options));
            if (method != "GET") stream->writeAll(body);
        } catch (const SendInterrupted&) {
            // A server may refuse a request before reading all of it (a 413,
            // say), answer and close: a whole answer it sent is the outcome.
            if (!readEarlyAnswer(answer)) throw;
            return answer;
        }

        answer.head = readingFrom(answer.peer, [&] { return answer.reader->readHead(); });
        if (answer.head.status == 407 && options.throughProxy) {
            if (answerChallenge(answer, authTries)) kept = std::move(answer);
            continue;
        }
        return answer;
    }
}

bool proxyHandshakesAvailable() {
    return connectionBoundSchemesAvailable();
}

HttpClient::HttpClient() : state_(std::make_unique<State>()) {}
HttpClient::~HttpClient() = default;

void HttpClient::setProxy(const ProxySettings& proxy) {
    if (proxy.server != state_->proxy.server || proxy.port != state_->proxy.port)
        state_->proxyAuth.reset();
    state_->proxy = proxy;
}

void HttpClient::setFollowRedirects(bool follow) {
    state_->followRedirects = follow;
}
bool HttpClient::followRedirects() const {
    return state_->followRedirects;
}
void HttpClient::setReadTimeout(std::chrono::milliseconds timeout) {
    state_->readTimeout = timeout;
}
void HttpClient::setMaxAnswerBytes(size_t bytes) {
    state_->answerLimits.bodyBytes = bytes;
}
void HttpClient::setOpenSslFolder(std::string folder) {
    state_->openSslFolder = std::move(folder);
}

void HttpClient::setExchangeTimeout(std::chrono::milliseconds timeout) {
    state_->exchangeTimeout = timeout;
}

namespace {

// Proxy settings go into request lines and headers: a control character
// (CR, LF, …) would add lines of its own, so none is taken, as in URLs.
void checkProxySettings(const ProxySettings& proxy) {
    auto hasControl = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        });
    };
    const std::pair<const std::string*, const char*> settings[] = {
        {&proxy.server, "в адресе прокси"},
        {&proxy.user, "в имени пользователя прокси"},
        {&proxy.password, "в пароле прокси"}};
    for (const auto& [value, where] : settings)
        if (hasControl(*value))
            throw HttpError(std::string("Неверные параметры прокси: управляющий символ ") + where);
}

} // namespace

std::string HttpClient::post(const std::string& urlText, std::string_view body) {
    Url url = parseUrl(urlText);
    checkProxySettings(state_->proxy);
    state_->timeouts = Timeouts::startingNow(state_->readTimeout, state_->exchangeTimeout);
    std::string method = "POST";
    for (int redirects = 0;; ++redirects) {
        OpenAnswer answer = state_->send(url, method, body);
        for (const auto& value : answer.head.headerValues("Set-Cookie"))
            state_->cookies.store(url, value);
        const int status = answer.head.status;
        if (status / 100 == 2) {
            if (answer.body) return *answer.body;
            return readingFrom(answer.peer, [&] { return answer.reader->readBody(answer.head); });
        }
        if (status / 100 != 3 || status == 304) throw HttpError(answer.head.statusLine, status);

        auto location = answer.head.header("Location");
        if (!location || trimmed(*location).empty())
            throw HttpError(answer.head.statusLine, status);
        if (!state_->followRedirects || redirects == redirectLimit) return {};
        Url next = resolveUrl(url, *location);
        // The repeated request carries the gateway's login and password (and
        // the cookies): after https it never goes out in clear.
        if (url.secure && !next.secure)
            throw HttpError("Сервер " + answer.peer + " перенаправил запрос с https на http (" +
                                next.absolute() +
                                "): запрос не отправлен, чтобы не передавать данные открыто",
                            status);
        url = std::move(next);
        // 303 asks for the result with a GET; every other redirection
        // repeats the POST with its body at the new place.
        if (status == 303) method = "GET";
    }
}

} // namespace nomvex::http
