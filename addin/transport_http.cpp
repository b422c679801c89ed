// The member object's transport: the add-in's own HTTP(S) client.
#include "failure.h"
#include "text/utf.h"
#include "transport.h"

#include <nomvex/http/http_client.h>

namespace nomvex {
namespace {

class HttpTransport final : public Transport {
public:
    void setProxy(const ProxySettings& proxy) override {
        http::ProxySettings settings;
        settings.server = text::toUtf8(proxy.server);
        settings.port = proxy.port;
        settings.user = text::toUtf8(proxy.user);
        settings.password = text::toUtf8(proxy.password);
        settings.basicAllowed = proxy.basicAllowed;
        client_.setProxy(settings);
    }
    void setFollowRedirects(bool follow) override { client_.setFollowRedirects(follow); }
    void setLibraryFolder(const std::u16string& folder) override {
        client_.setOpenSslFolder(text::toUtf8(folder));
    }
    std::string post(const std::u16string& url, std::string_view body) override {
        try {
            return client_.post(text::toUtf8(url), body);
        } catch (const http::HttpError& error) {
            throw Failure(text::fromUtf8(error.what()));
        }
    }

private:
    http::HttpClient client_;
};

} // namespace

std::unique_ptr<Transport> makeHttpTransport() {
    return std::make_unique<HttpTransport>();
}

} // namespace nomvex
