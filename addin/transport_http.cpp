// The member object's transport: the add-in's own HTTP(S) client.
#include "failure.h"
#include "text/utf.h"
#include "transport.h"

#include <nomvex/http/HttpClient.h>

#include <filesystem>

namespace nomvex {
namespace {

std::filesystem::path pathOf(const std::u16string& folder) {
    // UTF-16 on Windows, UTF-8 elsewhere: what the file system takes.
    if constexpr (sizeof(std::filesystem::path::value_type) == sizeof(char16_t))
        return std::filesystem::path(folder);
    else
        return std::filesystem::path(text::toUtf8(folder));
}

class HttpTransport final : public Transport {
public:
    void setProxy(const ProxySettings& proxy) override {
        http::ProxySettings settings;
        settings.server = text::toUtf8(proxy.server);
        settings.port = proxy.port;
        settings.user = text::toUtf8(proxy.user);
        settings.password = text::toUtf8(proxy.password);
        settings.basicAllowed = proxy.basicAuthentication;
        client_.setProxy(settings);
    }
    void setFollowRedirects(bool follow) override { client_.setFollowRedirects(follow); }
    void setReadTimeout(std::chrono::milliseconds timeout) override {
        client_.setReadTimeout(timeout);
    }
    void setLibraryFolder(const std::u16string& folder) override {
        client_.setOpenSslFolder(pathOf(folder));
    }
    std::string post(const std::u16string& url, const std::string& body) override {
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
