#include "platform/http/internet_proxy.h"

#include "bsl/stdlib/args.h"

namespace bsl::http {
namespace {

const InternetProxy::Entry* entryOf(const InternetProxy& p, Args a) {
    auto it = p.entries.find(lower(strArg(a, 0)));
    return it == p.entries.end() ? nullptr : &it->second;
}

} // namespace

InternetProxy::Use InternetProxy::forProtocol(const Str& protocol) const {
    auto it = entries.find(lower(protocol));
    if (it == entries.end() || it->second.server.empty()) return {};
    const Entry& e = it->second;
    Use use;
    // libcurl reaches both http and https servers through an http proxy (CONNECT).
    use.url = "http://" + toUtf8(e.server);
    if (e.port > 0) use.url += ":" + std::to_string(e.port);
    const bool own = !e.user.empty();
    use.user = toUtf8(own ? e.user : user);
    use.password = toUtf8(own ? e.password : password);
    return use;
}

const ClassInfo& InternetProxy::cls() {
    static ClassInfo c("ИнтернетПрокси", "InternetProxy");
    static bool described = [] {
        using P = InternetProxy;
        c.property<P>(
             "Пользователь", "User", [](P& p) { return Value::string(p.user); },
             [](P& p, const Value& v) { p.user = bsl::presentation(v); })
            .property<P>(
                "Пароль", "Password", [](P& p) { return Value::string(p.password); },
                [](P& p, const Value& v) { p.password = bsl::presentation(v); })
            .procedure<P>("Установить", "Set", 2, 6,
                          [](P& p, Interpreter&, Args a) {
                              Entry e;
                              e.server = strArg(a, 1);
                              e.port = given(a, 2) ? intArg(a, 2) : 0;
                              e.user = strArg(a, 3);
                              e.password = strArg(a, 4);
                              p.entries[lower(strArg(a, 0))] = std::move(e);
                          })
            .function<P>("Сервер", "Server", 1, 1,
                         [](P& p, Interpreter&, Args a) {
                             const Entry* e = entryOf(p, a);
                             return Value::string(e ? e->server : Str());
                         })
            .function<P>("Порт", "Port", 1, 1, [](P& p, Interpreter&, Args a) {
                const Entry* e = entryOf(p, a);
                return Value::number(e ? e->port : 0);
            });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::http
