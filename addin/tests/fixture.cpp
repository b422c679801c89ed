#include "fixture.h"

#include "failure.h"

namespace nomvex::test {

std::deque<ScriptedExchange::Step> ScriptedExchange::steps;
std::deque<ScriptedExchange::Settings> ScriptedExchange::transports;
std::vector<ScriptedExchange::Sent> ScriptedExchange::posted;

void ScriptedExchange::reset() {
    steps.clear();
    transports.clear();
    posted.clear();
}

namespace {
class ScriptedTransport final : public Transport {
public:
    ScriptedTransport() : index_(ScriptedExchange::transports.size()) {
        ScriptedExchange::transports.emplace_back();
    }
    void setProxy(const ProxySettings& proxy) override { held().proxy = proxy; }
    void setFollowRedirects(bool follow) override { held().followRedirects = follow; }
    void setLibraryFolder(const std::u16string& folder) override { held().libraryFolder = folder; }
    std::string post(const std::u16string& url, const std::string& body) override {
        ScriptedExchange::posted.push_back({url, body, index_, held()});
        if (ScriptedExchange::steps.empty()) throw Failure(u"no scripted answer");
        auto step = ScriptedExchange::steps.front();
        ScriptedExchange::steps.pop_front();
        if (step.failure) throw Failure(*step.failure);
        return step.body;
    }

private:
    ScriptedExchange::Settings& held() { return ScriptedExchange::transports.at(index_); }

    std::size_t index_;
};
} // namespace

std::unique_ptr<Transport> makeScriptedTransport() {
    return std::make_unique<ScriptedTransport>();
}

AddIn::AddIn(bool withErrorLog) : connection_(driver::Offers{.errorLog = withErrorLog}) {
    setTransportFactory(&makeScriptedTransport);
    ole::ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put()), S_OK);
    object_.emplace(driver::Object::create(*factory.get(), connection_));
    client_.emplace(ole::ComPtr<ILanguageExtender>::share(&object_->extender()), connection_);
}

T_vk_object& AddIn::member() {
    // Not aggregated: the IInitDone pointer is the object itself.
    return *static_cast<AddInObject*>(init())->memberObject();
}

void LeakCheck::SetUp() {
    ScriptedExchange::reset();
    strings_ = liveStrings();
    arrays_ = liveArrays();
}

void LeakCheck::TearDown() {
    EXPECT_EQ(liveStrings(), strings_) << "BSTRs left alive";
    EXPECT_EQ(liveArrays(), arrays_) << "SAFEARRAYs left alive";
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "objects or factory references left alive";
}

} // namespace nomvex::test
