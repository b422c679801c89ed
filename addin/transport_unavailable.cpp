// Stand-in transport for builds without the HTTP(S) client.
#include "failure.h"
#include "transport.h"

namespace nomvex {
namespace {

class UnavailableTransport final : public Transport {
public:
    void setProxy(const ProxySettings&) override {}
    void setFollowRedirects(bool) override {}
    void setLibraryFolder(const std::u16string&) override {}
    std::string post(const std::u16string&, std::string_view) override {
        throw Failure(u"Обмен по HTTP недоступен в этой сборке компоненты");
    }
};

} // namespace

std::unique_ptr<Transport> makeHttpTransport() {
    return std::make_unique<UnavailableTransport>();
}

} // namespace nomvex
