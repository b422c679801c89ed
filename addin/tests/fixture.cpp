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
    std::string post(const std::u16string& url, std::string_view body) override {
        ScriptedExchange::posted.push_back({url, std::string(body), index_, held()});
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

ClassFactory& scriptedClassFactory() {
    static ClassFactory factory(&makeScriptedTransport);
    return factory;
}

AddIn::AddIn(bool withErrorLog) : connection_(driver::Offers{.errorLog = withErrorLog}) {
    object_.emplace(driver::Object::create(scriptedClassFactory(), connection_));
    client_.emplace(ole::ComPtr<ILanguageExtender>::share(&object_->extender()), connection_);
}

std::u16string AddIn::answer(std::string_view body) {
    client_->call(u"НачатьПодготовку", {u"answer"});
    ScriptedExchange::steps.push_front({std::string(body), std::nullopt});
    const std::u16string result = client_->text(u"Пост", {u"http://gateway.test/answer"});
    // The test's own post: not one of the exchanges the test looks at.
    if (!ScriptedExchange::posted.empty()) ScriptedExchange::posted.pop_back();
    return result;
}

std::string AddIn::request() {
    ScriptedExchange::steps.push_front({"", u"not sent: the test reads the request"});
    client_->text(u"Пост", {u"http://gateway.test/request"});
    if (ScriptedExchange::posted.empty()) return {};
    std::string body = std::move(ScriptedExchange::posted.back().body);
    ScriptedExchange::posted.pop_back();
    return body;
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
