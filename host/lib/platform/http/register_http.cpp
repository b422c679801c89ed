#include "platform/http/register_http.h"

#include "bsl/stdlib/args.h"
#include "platform/files/script_path.h"
#include "platform/http/connection.h"
#include "platform/http/http_messages.h"
#include "platform/http/internet_proxy.h"
#include "platform/http/secure_connection.h"

namespace bsl::http {
namespace {

void tooMany(Args a, size_t most) {
    if (a.size() > most) raise("Слишком много фактических параметров");
}

// A type the generation has (the generation table lists the late ones).
void addTypeSince(Interpreter& in, const ClassInfo& cls, Constructor make) {
    if (hasGlobalName(in.generation(), foldName(cls.type().nameRu)))
        in.globals().addType(cls.type(), std::move(make));
}

} // namespace

void registerHttp(Interpreter& in, std::shared_ptr<TrustStore> store) {
    if (store) in.services().provide<TrustStore>(std::move(store));

    addTypeSince(in, HttpConnection::cls(), &HttpConnection::make);
    addTypeSince(in, InternetProxy::cls(), [](Interpreter&, Args a) {
        // ИспользоватьСистемныеНастройки: the stand-in has no system proxy settings.
        tooMany(a, 1);
        return Value::object(std::make_shared<InternetProxy>());
    });

    addTypeSince(in, SecureConnection::cls(), [](Interpreter&, Args a) {
        tooMany(a, 2);
        auto s = std::make_shared<SecureConnection>();
        if (given(a, 0)) {
            if (!a[0].isObject() || !dynamic_cast<ClientCertificateFile*>(a[0].asObject().get()))
                badArgument(0);
            s->clientCertificate = a[0];
        }
        if (given(a, 1)) {
            if (!a[1].isObject() || !dynamic_cast<AuthoritiesFile*>(a[1].asObject().get()))
                badArgument(1);
            s->authorities = a[1];
        }
        return Value::object(s);
    });
    addTypeSince(in, ClientCertificateFile::cls(), [](Interpreter&, Args a) {
        tooMany(a, 2);
        auto f = std::make_shared<ClientCertificateFile>();
        f->file = files::hostPath(strArg(a, 0));
        f->password = strArg(a, 1);
        return Value::object(f);
    });
    addTypeSince(in, AuthoritiesFile::cls(), [](Interpreter&, Args a) {
        tooMany(a, 1);
        auto f = std::make_shared<AuthoritiesFile>();
        f->file = files::hostPath(strArg(a, 0));
        return Value::object(f);
    });
    addTypeSince(in, HttpRequestObject::cls(), [](Interpreter&, Args a) {
        tooMany(a, 2);
        auto r = std::make_shared<HttpRequestObject>();
        r->resource = strArg(a, 0);
        if (given(a, 1)) {
            headerLines(a[1], 1); // only a Соответствие
            r->headers = a[1];
        }
        return Value::object(r);
    });
    addTypeSince(in, HttpResponseObject::cls(), {});
}

} // namespace bsl::http
