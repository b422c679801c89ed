#include "fixture.h"

#include "failure.h"

namespace nomvex::test {

std::deque<ScriptedExchange::Step> ScriptedExchange::steps;
std::vector<std::pair<std::u16string, std::string>> ScriptedExchange::posted;
ProxySettings ScriptedExchange::lastProxy;
bool ScriptedExchange::followRedirects = false;
std::chrono::milliseconds ScriptedExchange::readTimeout{0};
std::u16string ScriptedExchange::libraryFolder;

void ScriptedExchange::reset() {
    steps.clear();
    posted.clear();
    lastProxy = {};
    followRedirects = false;
    readTimeout = std::chrono::milliseconds(0);
    libraryFolder.clear();
}

namespace {
class ScriptedTransport final : public Transport {
public:
    void setProxy(const ProxySettings& proxy) override { ScriptedExchange::lastProxy = proxy; }
    void setFollowRedirects(bool follow) override { ScriptedExchange::followRedirects = follow; }
    void setReadTimeout(std::chrono::milliseconds timeout) override {
        ScriptedExchange::readTimeout = timeout;
    }
    void setLibraryFolder(const std::u16string& folder) override {
        ScriptedExchange::libraryFolder = folder;
    }
    std::string post(const std::u16string& url, const std::string& body) override {
        ScriptedExchange::posted.emplace_back(url, body);
        if (ScriptedExchange::steps.empty()) throw Failure(u"no scripted answer");
        auto step = ScriptedExchange::steps.front();
        ScriptedExchange::steps.pop_front();
        if (step.failure) throw Failure(*step.failure);
        return step.body;
    }
};
} // namespace

std::unique_ptr<Transport> makeScriptedTransport() {
    return std::make_unique<ScriptedTransport>();
}

AddIn::AddIn(bool withErrorLog) : connection_(withErrorLog) {
    setTransportFactory(&makeScriptedTransport);
    ole::ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put()), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInitDone, init_.put()), S_OK);
    EXPECT_EQ(init_->Init(&connection_), S_OK);
    ole::ComPtr<ILanguageExtender> extender;
    EXPECT_EQ(init_->QueryInterface(IID_ILanguageExtender, extender.put()), S_OK);
    client_.emplace(std::move(extender), connection_);
}

AddIn::~AddIn() {
    if (init_) init_->Done();
}

T_vk_object& AddIn::member() {
    // Not aggregated: the IInitDone pointer is the object itself.
    return *static_cast<AddInObject*>(init_.get())->memberObject();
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
