#include "tls_stream.h"

#include "../text_util.h"
#include "host_name_check.h"
#include "trust_store.h"
#include "nomvex/http/exchange_limits.h"
#include "nomvex/http/http_error.h"

#include <atomic>
#include <climits>

namespace nomvex::http {

namespace {

std::atomic<bool> ownHostCheckForced{false};

bool isIpLiteral(const std::string& host) {
    if (host.find(':') != std::string::npos) return true;
    for (char c : host)
        if (!isDigit(c) && c != '.') return false;
    return true;
}

} // namespace

void TlsStream::forceOwnHostCheck(bool force) {
    ownHostCheckForced = force;
}

TlsStream::TlsStream(const ossl::Api& api, ByteStream& transport, const std::string& host,
                     const std::string& peer)
    : api_(api), transport_(transport), peer_(peer), context_(nullptr, ContextFree{&api}),
      ssl_(nullptr, SessionFree{&api}) {
    api_.ERR_clear_error();
    const bool modern = api_.TLS_client_method != nullptr;
    context_.reset(
        api_.SSL_CTX_new(modern ? api_.TLS_client_method() : api_.TLSv1_2_client_method()));
    if (!context_)
        throw HttpError("Не удалось создать контекст TLS: " + ossl::errorQueueText(api_));
    if (modern && (api_.SSL_CTX_ctrl(context_.get(), ossl::ctrlSetMinProtoVersion,
                                     ossl::tls12Version, nullptr) != 1 ||
                   api_.SSL_CTX_ctrl(context_.get(), ossl::ctrlSetMaxProtoVersion,
                                     ossl::tls12Version, nullptr) != 1))
        throw HttpError("Библиотека OpenSSL не поддерживает TLS 1.2: " +
                        ossl::errorQueueText(api_));
    api_.SSL_CTX_set_verify(context_.get(), ossl::verifyPeer, nullptr);
    loadSystemRoots(api_, context_.get());

    ssl_.reset(api_.SSL_new(context_.get()));
    if (!ssl_) throw HttpError("Не удалось создать сеанс TLS: " + ossl::errorQueueText(api_));
    incoming_ = api_.BIO_new(api_.BIO_s_mem());
    outgoing_ = api_.BIO_new(api_.BIO_s_mem());
    if (!incoming_ || !outgoing_) {
        std::string text = ossl::errorQueueText(api_);
        if (incoming_) api_.BIO_free(incoming_);
        if (outgoing_) api_.BIO_free(outgoing_);
        throw HttpError("Не удалось создать сеанс TLS: " + text);
    }
    api_.SSL_set_bio(ssl_.get(), incoming_, outgoing_);
    api_.SSL_set_connect_state(ssl_.get());

    const bool ipHost = isIpLiteral(host);
    const bool libraryChecksName =
        api_.SSL_get0_param && api_.X509_VERIFY_PARAM_set1_host && !ownHostCheckForced;
    if (libraryChecksName) {
        ossl::X509_VERIFY_PARAM* param = api_.SSL_get0_param(ssl_.get());
        bool set = ipHost ? api_.X509_VERIFY_PARAM_set1_ip_asc &&
                                api_.X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                          : api_.X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1;
        if (!set)
            throw HttpError("Не удалось задать имя узла " + host + " для проверки сертификата");
    }
    // SNI carries host names only, never addresses (RFC 6066).
    if (!ipHost)
        api_.SSL_ctrl(ssl_.get(), ossl::ctrlSetTlsextHostname, ossl::nameTypeHostName,
                      const_cast<char*>(host.c_str()));

    while (true) {
        api_.ERR_clear_error();
        int result = api_.SSL_do_handshake(ssl_.get());
        flushOutgoing();
        if (result == 1) break;
        if (api_.SSL_get_error(ssl_.get(), result) != ossl::errorWantRead)
            fail("Не удалось установить соединение TLS с " + peer_, result);
        if (!receiveIncoming())
            fail("Не удалось установить соединение TLS с " + peer_ + ": сервер закрыл соединение",
                 result);
    }
    if (!libraryChecksName) {
        ossl::X509* certificate = api_.SSL_get1_peer_certificate(ssl_.get());
        bool matches = certificate && certificateMatchesHost(api_, certificate, host);
        if (certificate) api_.X509_free(certificate);
        if (!matches)
            throw HttpError("Сертификат сервера " + peer_ +
                            " не прошёл проверку: он выдан не для узла " + host);
    }
}

TlsStream::~TlsStream() = default;

void TlsStream::fail(const std::string& what, int result) {
    long verify = api_.SSL_get_verify_result(ssl_.get());
    std::string queue = ossl::errorQueueText(api_);
    if (verify != ossl::verifyOk)
        throw HttpError("Сертификат сервера " + peer_ +
                        " не прошёл проверку: " + api_.X509_verify_cert_error_string(verify));
    std::string text = what;
    if (!queue.empty()) {
        text += (text.find(": ") == std::string::npos ? ": " : "; ") + queue;
    } else if (what.find(": ") == std::string::npos) {
        text += ": ошибка TLS " + std::to_string(api_.SSL_get_error(ssl_.get(), result));
    }
    throw HttpError(text);
}

void TlsStream::flushOutgoing() {
    char buffer[16 * 1024];
    while (api_.BIO_ctrl(outgoing_, ossl::bioCtrlPending, 0, nullptr) > 0) {
        int taken = api_.BIO_read(outgoing_, buffer, sizeof buffer);
        if (taken <= 0) break;
        // Once sending has failed, only the peer's answer is still read:
        // what would have gone out is dropped.
        if (sendingFailed_) continue;
        try {
            transport_.writeAll(std::string_view(buffer, static_cast<size_t>(taken)));
        } catch (const HttpError&) {
            sendingFailed_ = true;
            throw;
        }
    }
}

bool TlsStream::receiveIncoming() {
    char buffer[16 * 1024];
    size_t got = transport_.readSome(buffer, sizeof buffer);
    if (got == 0) return false;
    api_.BIO_write(incoming_, buffer, static_cast<int>(got));
    return true;
}

size_t TlsStream::readSome(char* buffer, size_t capacity) {
    if (closed_) return 0;
    int chunk = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    while (true) {
        api_.ERR_clear_error();
        int result = api_.SSL_read(ssl_.get(), buffer, chunk);
        flushOutgoing();
        if (result > 0) return static_cast<size_t>(result);
        int error = api_.SSL_get_error(ssl_.get(), result);
        if (error == ossl::errorZeroReturn) {
            closed_ = true;
            return 0;
        }
        if (error != ossl::errorWantRead) fail("Ошибка TLS при чтении ответа от " + peer_, result);
        // A peer that drops the connection without close_notify: the answer's
        // own framing tells whether anything is missing.
        if (!receiveIncoming()) {
            closed_ = true;
            return 0;
        }
    }
}

void TlsStream::writeAll(std::string_view bytes) {
    // A record at a time: the encrypted copy in the memory BIO stays small.
    while (!bytes.empty()) {
        int chunk = static_cast<int>(bytes.size() > tlsRecordBytes ? tlsRecordBytes : bytes.size());
        api_.ERR_clear_error();
        int result = api_.SSL_write(ssl_.get(), bytes.data(), chunk);
        flushOutgoing();
        if (result > 0) {
            bytes.remove_prefix(static_cast<size_t>(result));
            continue;
        }
        if (api_.SSL_get_error(ssl_.get(), result) != ossl::errorWantRead)
            fail("Ошибка TLS при отправке запроса на " + peer_, result);
        if (!receiveIncoming())
            throw HttpError("Ошибка TLS при отправке запроса на " + peer_ +
                            ": сервер закрыл соединение");
    }
}

} // namespace nomvex::http
