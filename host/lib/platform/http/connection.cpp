#include "platform/http/connection.h"

#include <cstdio>
#include <fstream>

#include <sys/stat.h>

#include "bsl/stdlib/args.h"
#include "platform/files/script_path.h"
#include "platform/http/http_messages.h"
#include "platform/http/internet_proxy.h"
#include "platform/http/secure_connection.h"
#include "platform/http/trust_store.h"

namespace bsl::http {
namespace {

template <class T> bool isA(const Value& v) {
    return v.isObject() && dynamic_cast<T*>(v.asObject().get()) != nullptr;
}

// A failure of an exchange as the platform reports a failed method of one of
// its objects.
[[noreturn]] void methodFailed(const char* method, const std::string& why) {
    raise(u("Ошибка при вызове метода контекста (") + u(method) + U"): " + fromUtf8(why));
}

// Opened before the exchange and read while it goes. Only a regular file has
// a length to announce; a folder or a device is not a request file.
BodyFile openRequestFile(const char* method, const Str& name) {
    BodyFile body;
    body.shownName = toUtf8(name);
    std::FILE* file = std::fopen(files::hostPath(name).c_str(), "rb");
    if (file) body.file.reset(file, [](std::FILE* f) { std::fclose(f); });
    struct stat about {};
    if (!body.file || fstat(fileno(body.file.get()), &about) != 0 || !S_ISREG(about.st_mode))
        methodFailed(method, unreadableFileText(body.shownName));
    body.size = static_cast<uint64_t>(about.st_size);
    return body;
}

void writeAnswerFile(const char* method, const std::filesystem::path& path,
                     const std::string& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << body;
    if (!out.flush())
        methodFailed(method, "Ошибка записи файла '" + toUtf8(files::scriptPath(path)) + "'");
}

// The answer's body is held by the script, so it is bounded as every
// collection and string is (HostSettings::maxItems): past it the script gets
// "Недостаточно памяти".
TransferResponse exchange(Interpreter& in, const char* method, TransferRequest request) {
    request.maxBody = in.settings().maxItems;
    try {
        return perform(request);
    } catch (const TransferError& e) {
        methodFailed(method, e.what());
    } catch (const BodyFileFailed& e) {
        methodFailed(method, e.what());
    } catch (const AnswerTooLarge&) {
        raiseOutOfMemory();
    }
}

// The forms with file names (every generation): the answer body goes to the
// file whatever the status, and the script gets nothing back.
Value fileExchange(HttpConnection& c, Interpreter& in, const char* method, const char* verb,
                   const Str& resource, std::optional<BodyFile> body, const Value& answerFile,
                   const Value& headers, size_t headersIndex) {
    TransferRequest request = c.request(in, verb, resource);
    request.headers = headerLines(headers, headersIndex);
    request.bodyFile = std::move(body);
    const TransferResponse response = exchange(in, method, std::move(request));
    if (!answerFile.isUndefined())
        writeAnswerFile(method, files::hostPath(presentation(answerFile)), response.body);
    return Value();
}

// The forms with an HTTPЗапрос: an HTTPОтвет back, its body in the named file
// when there is one.
Value requestExchange(HttpConnection& c, Interpreter& in, const char* method,
                      const std::string& verb, HttpRequestObject& r, const Value& outputFile) {
    TransferRequest request = c.request(in, verb, r.resource);
    request.headers = headerLines(r.headers, 0);
    if (r.body)
        request.body = *r.body;
    else if (!r.bodyFile.empty())
        request.bodyFile = openRequestFile(method, files::scriptPath(r.bodyFile));
    TransferResponse response = exchange(in, method, std::move(request));
    auto answer = std::make_shared<HttpResponseObject>();
    answer->status = response.status;
    answer->headers = headerMap(response.headers);
    if (!outputFile.isUndefined()) {
        answer->bodyFile = files::hostPath(presentation(outputFile));
        writeAnswerFile(method, answer->bodyFile, response.body);
    } else {
        answer->body = std::move(response.body);
    }
    return Value::object(answer);
}

HttpRequestObject* requestArg(Args a, size_t i) {
    return i < a.size() && a[i].isObject() ? dynamic_cast<HttpRequestObject*>(a[i].asObject().get())
                                           : nullptr;
}

Value arg(Args a, size_t i) {
    return i < a.size() ? a[i] : Value();
}

// How many arguments the constructor takes in each generation that has it:
// 8.1 (Сервер, Порт, Пользователь, Пароль, Прокси, Защищенное); 8.2 (...,
// Прокси, Таймаут, ЗащищенноеСоединение); 8.3 adds
// ИспользоватьАутентификациюОС. 7.7 has no HTTPСоединение at all.
struct ConstructorForm {
    size_t most;
    bool secureFlag; // the sixth argument is Защищенное (Булево), not Таймаут
};

ConstructorForm constructorForm(Generation g) {
    switch (g) {
    case Generation::V81:
        return {6, true};
    case Generation::V82:
        return {7, false};
    case Generation::V83:
        return {8, false};
    case Generation::V77:
        break;
    }
    raise("Тип не определен (HTTPСоединение)");
}

void requireArgs(Args a, size_t count) {
    if (a.size() < count || a[count - 1].isUndefined())
        raise("Недостаточно фактических параметров");
}

} // namespace

std::string HttpConnection::url(const Str& resource) const {
    std::string text = isSecure() ? "https://" : "http://";
    text += toUtf8(server);
    if (port > 0) text += ":" + std::to_string(port);
    const std::string path = toUtf8(resource);
    if (path.empty() || path.front() != '/') text += '/';
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char ch : path) {
        if (ch <= 0x20 || ch >= 0x7F) {
            text += '%';
            text += hex[ch >> 4];
            text += hex[ch & 15];
        } else {
            text += static_cast<char>(ch);
        }
    }
    return text;
}

TransferRequest HttpConnection::request(Interpreter& in, const std::string& method,
                                        const Str& resource) const {
    TransferRequest r;
    r.method = method;
    r.url = url(resource);
    r.user = toUtf8(user);
    r.password = toUtf8(password);
    r.timeoutSeconds = static_cast<long>(timeout);
    if (isA<InternetProxy>(proxy)) {
        const auto use = static_cast<InternetProxy&>(*proxy.asObject())
                             .forProtocol(isSecure() ? U"https" : U"http");
        r.proxy = use.url;
        r.proxyUser = use.user;
        r.proxyPassword = use.password;
    }
    if (isSecure()) {
        const SecureConnection* tls = isA<SecureConnection>(secure)
                                          ? &static_cast<SecureConnection&>(*secure.asObject())
                                          : nullptr;
        if (tls && isA<AuthoritiesFile>(tls->authorities))
            r.caBundle = static_cast<AuthoritiesFile&>(*tls->authorities.asObject()).file.string();
        else if (const TrustStore* store = in.services().find<TrustStore>())
            r.caBundle = store->bundle().string();
        if (tls && isA<ClientCertificateFile>(tls->clientCertificate))
            r.clientCertificate =
                static_cast<ClientCertificateFile&>(*tls->clientCertificate.asObject())
                    .file.string();
    }
    return r;
}

Value HttpConnection::make(Interpreter& in, Args a) {
    const ConstructorForm form = constructorForm(in.generation());
    if (a.size() > form.most) raise("Слишком много фактических параметров");
    requireArgs(a, 1);
    auto c = std::make_shared<HttpConnection>();
    c->server = strArg(a, 0);
    c->port = given(a, 1) ? intArg(a, 1) : 0;
    c->user = strArg(a, 2);
    c->password = strArg(a, 3);
    if (given(a, 4)) {
        if (!isA<InternetProxy>(a[4])) badArgument(4);
        c->proxy = a[4];
    }
    if (form.secureFlag) {
        if (given(a, 5)) {
            if (!a[5].isBoolean()) badArgument(5);
            c->secureFlag = a[5].asBoolean();
        }
    } else {
        c->timeout = given(a, 5) ? intArg(a, 5) : 0;
        if (given(a, 6)) {
            if (!isA<SecureConnection>(a[6])) badArgument(6);
            c->secure = a[6];
        }
        if (given(a, 7)) c->osAuthentication = toBoolean(a[7]);
    }
    return Value::object(c);
}

const ClassInfo& HttpConnection::cls() {
    static ClassInfo c("HTTPСоединение", "HTTPConnection");
    static bool described = [] {
        using C = HttpConnection;
        c.property<C>("Сервер", "Host", [](C& o) { return Value::string(o.server); })
            .property<C>("Порт", "Port",
                         [](C& o) {
                             return Value::number(o.port > 0 ? o.port : o.isSecure() ? 443 : 80);
                         })
            .property<C>("Пользователь", "User", [](C& o) { return Value::string(o.user); })
            .property<C>("Пароль", "Password", [](C& o) { return Value::string(o.password); })
            .property<C>("Прокси", "Proxy", [](C& o) { return o.proxy; })
            .property<C>("Таймаут", "Timeout", [](C& o) { return Value::number(o.timeout); })
            .property<C>("ЗащищенноеСоединение", "SecureConnection", [](C& o) { return o.secure; })
            .property<C>("Защищенное", "Secure", [](C& o) { return Value::boolean(o.isSecure()); })
            .property<C>("ИспользоватьАутентификациюОС", "UseOSAuthentication",
                         [](C& o) { return Value::boolean(o.osAuthentication); })
            // Получить(Ресурс, ИмяФайлаОтвета[, Заголовки]) or Получить(HTTPЗапрос[,
            // ИмяВыходногоФайла])
            .function<C>("Получить", "Get", 1, 3,
                         [](C& o, Interpreter& in, Args a) {
                             if (auto* r = requestArg(a, 0))
                                 return requestExchange(o, in, "Получить", "GET", *r, arg(a, 1));
                             requireArgs(a, 2);
                             return fileExchange(o, in, "Получить", "GET", strArg(a, 0),
                                                 std::nullopt, a[1], arg(a, 2), 2);
                         })
            // ОтправитьДляОбработки(ИмяФайлаЗапроса, Ресурс[, ИмяФайлаОтвета[, Заголовки]])
            // or ОтправитьДляОбработки(HTTPЗапрос[, ИмяВыходногоФайла])
            .function<C>("ОтправитьДляОбработки", "Post", 1, 4,
                         [](C& o, Interpreter& in, Args a) {
                             const char* name = "ОтправитьДляОбработки";
                             if (auto* r = requestArg(a, 0))
                                 return requestExchange(o, in, name, "POST", *r, arg(a, 1));
                             requireArgs(a, 2);
                             BodyFile body = openRequestFile(name, strArg(a, 0));
                             return fileExchange(o, in, name, "POST", strArg(a, 1), std::move(body),
                                                 arg(a, 2), arg(a, 3), 3);
                         })
            // ВызватьHTTPМетод(Метод, HTTPЗапрос[, ИмяВыходногоФайла])
            .function<C>("ВызватьHTTPМетод", "CallHTTPMethod", 2, 3,
                         [](C& o, Interpreter& in, Args a) {
                             auto* r = requestArg(a, 1);
                             if (!r) badArgument(1);
                             const std::string verb = toUtf8(upper(strArg(a, 0)));
                             return requestExchange(o, in, "ВызватьHTTPМетод", verb, *r, arg(a, 2));
                         });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::http
