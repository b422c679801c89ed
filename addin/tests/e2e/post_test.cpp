// `Пост` of the member object with its real HTTP(S) transport against the
// gateway simulator: what a 1C script sees, and what the gateway received.

#include "addin_session.h"
#include "gateway.h"
#include "nomvex/http/http_client.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nomvex::test {
namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway_.ready());
        gateway_.reset();
        addin_ = std::make_unique<AddInSession>(gateway_.folder());
        ASSERT_TRUE(addin_->ready());
    }
    void TearDown() override { addin_.reset(); }

    Client& addin() { return **addin_; }

    // A send-check or send request to two recipients, as the send form builds it.
    void prepareSend(const std::u16string& action,
                     const std::u16string& password = u"demo-password") {
        Client& a = addin();
        a.call(u"НачатьПодготовку", {u"data"});
        a.call(u"ДобавитьНоду", {u"login", u"demo", u"", u""});
        a.call(u"ДобавитьНоду", {u"password", password, u"", u""});
        a.call(u"ДобавитьНоду", {u"app", u"1C", u"", u""});
        a.call(u"ДобавитьНоду", {u"source", u"Nomvex", u"", u""});
        a.call(u"ДобавитьНоду", {u"action", action, u"", u""});
        a.call(u"ДобавитьНоду", {u"channel", u"0", u"", u""});
        a.call(u"ДобавитьНоду", {u"text", u"Здравствуйте!", u"", u""});
        a.call(u"ДобавитьНоду", {u"to", u"", u"number", u"+79001234567"});
        a.call(u"ДобавитьНоду", {u"to", u"", u"number", u"+79007654321"});
        ASSERT_TRUE(a.takeReports().empty());
    }
    std::u16string post(const std::string& url) { return addin().text(u"Пост", {u16(url)}); }
    std::u16string node(const std::u16string& name) {
        return addin().text(u"ПолучитьНоду", {name, u""});
    }
    // The report a failing member call gave, "" when there was none.
    std::u16string failureOf(const std::u16string& method, std::vector<Arg> args) {
        addin().call(method, std::move(args));
        const auto reports = addin().takeReports();
        return reports.size() == 1 ? reports[0].description : u"";
    }
    static void expectSentLikeTheAddIn(const Received& request) {
        EXPECT_EQ(request.version, "HTTP/1.0") << request.target;
        EXPECT_FALSE(request.has("content-type")) << request.target;
        EXPECT_FALSE(request.has("accept-encoding")) << request.target;
        EXPECT_EQ(request.headers.at("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
    }

    Gateway gateway_;
    std::unique_ptr<AddInSession> addin_;
};

std::string environmentOf(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A port from a fixture's ports.txt (name=port lines), 0 when missing.
int portOf(const std::string& fixture, const std::string& name) {
    std::ifstream ports(hostPath(fixture + "/ports.txt"));
    for (std::string line; std::getline(ports, line);)
        if (line.rfind(name + "=", 0) == 0) return std::stoi(line.substr(name.size() + 1));
    return 0;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(EndToEnd, CheckThenSendOverHttpsAndWalkTheAnswers) {
    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    EXPECT_EQ(node(u"code"), u"1");
    EXPECT_EQ(node(u"allRecivers"), u"2");
    EXPECT_EQ(node(u"priceOfSending"), u"3.00");

    prepareSend(u"send");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    EXPECT_EQ(node(u"code"), u"1");
    EXPECT_EQ(node(u"allRecivers"), u"2");
    EXPECT_FALSE(node(u"smsid").empty());

    const auto received = gateway_.journal();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& request : received) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/send.xml");
        EXPECT_EQ("https://" + request.headers.at("host"), gateway_.https(""));
        EXPECT_EQ(request.headers.at("content-length"), std::to_string(request.body.size()));
        EXPECT_EQ(request.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
        expectSentLikeTheAddIn(request);
    }
    EXPECT_NE(received[0].body.find("<action>check</action>"), std::string::npos);
    EXPECT_NE(received[1].body.find("<to number=\"+79007654321\"/>"), std::string::npos);
}

TEST_F(EndToEnd, GatewayRefusalIsAnAnswerLikeAnyOther) {
    prepareSend(u"check", u"wrong");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    EXPECT_EQ(node(u"code"), u"4");
    EXPECT_EQ(node(u"descr"), u"Неверный логин или пароль");
}

TEST_F(EndToEnd, CookieSetByOneAnswerGoesBackWithTheNextPost) {
    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https(
                  "/fault/answer?header=Set-Cookie%3A%20session%3Dabc42%3B%20Path%3D%2F")),
              u"1");
    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    const auto received = gateway_.journal();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[0].has("cookie"));
    ASSERT_TRUE(received[1].has("cookie"));
    EXPECT_EQ(received[1].headers.at("cookie"), "session=abc42");
}

TEST_F(EndToEnd, Status500GivesTheStatusLineAndKeepsThePreviousAnswer) {
    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    prepareSend(u"send");
    EXPECT_EQ(post(gateway_.https("/fault/500")), u"HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(node(u"priceOfSending"), u"3.00") << "the check's answer still reads";
    EXPECT_EQ(failureOf(u"ДобавитьНоду", {u"comment", u"", u"", u""}), u"")
        << "the request stays open";
}

TEST_F(EndToEnd, BodyThatIsNotXmlLeavesNoActiveDocument) {
    for (const char* fault : {"/fault/not-xml", "/fault/empty"}) {
        SCOPED_TRACE(fault);
        prepareSend(u"check");
        ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
        prepareSend(u"check");
        const std::u16string result = post(gateway_.https(fault));
        EXPECT_EQ(result.rfind(u"Ошибка разбора XML", 0), 0u) << u8(result);
        EXPECT_EQ(failureOf(u"ДобавитьНоду", {u"to", u"", u"number", u"1"}), u"No active document");
        EXPECT_EQ(failureOf(u"ПолучитьНоду", {u"code", u""}), u"No active document");
    }
}

TEST_F(EndToEnd, RedirectNotFollowedCompletesWithAnEmptyBody) {
    prepareSend(u"check");
    const std::u16string result = post(gateway_.https("/fault/302?location=/send.xml"));
    EXPECT_EQ(result.rfind(u"Ошибка разбора XML", 0), 0u) << u8(result);
    EXPECT_EQ(gateway_.journal().size(), 1u) << "the Location was not followed";
    EXPECT_EQ(failureOf(u"ДобавитьНоду", {u"to", u"", u"number", u"1"}), u"No active document");
}

TEST_F(EndToEnd, AfterProxyParametersA302RepeatsThePostAndA303Gets) {
    // Proxy on with an empty server: a direct connection, redirects followed
    // from now on, even after the proxy is switched off again.
    EXPECT_EQ(addin().call(u"ПараметрыПрокси", {1, u"", 0, u"", u""}).number, 0);
    EXPECT_EQ(addin().call(u"ПараметрыПрокси", {0, u"", 0, u"", u""}).number, 0);

    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/fault/302?location=/send.xml")), u"1");
    EXPECT_EQ(node(u"allRecivers"), u"2");

    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/fault/303?location=/balance.xml")), u"1");
    EXPECT_EQ(node(u"code"), u"2") << "the gateway got a GET without a request document";

    const auto received = gateway_.journal();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].target, "/send.xml");
    EXPECT_EQ(received[1].body, received[0].body) << "the POST repeated with its body";
    EXPECT_EQ(received[3].method, "GET");
    EXPECT_EQ(received[3].target, "/balance.xml");
    EXPECT_TRUE(received[3].body.empty());
    for (const auto& request : received)
        expectSentLikeTheAddIn(request);
}

// Through a real proxy with Basic credentials: the transport endpoint in a
// CONNECT tunnel, the account endpoint forwarded as plain http.
TEST_F(EndToEnd, ThroughARealProxyWithBasicCredentials) {
    const std::string folder = environmentOf("NOMVEX_E2E_TINYPROXY");
    if (folder.empty()) GTEST_SKIP() << "no tinyproxy";
    const int port = portOf(folder, "tinyproxy");
    ASSERT_NE(port, 0);

    addin().call(u"ПараметрыПрокси", {1, u"127.0.0.1", port, u"user", u"s3cret"});
    prepareSend(u"check");
    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    EXPECT_EQ(node(u"allRecivers"), u"2");

    Client& a = addin();
    a.call(u"НачатьПодготовку", {u"data"});
    a.call(u"ДобавитьНоду", {u"login", u"demo", u"", u""});
    a.call(u"ДобавитьНоду", {u"password", u"demo-password", u"", u""});
    a.call(u"ДобавитьНоду", {u"app", u"1C", u"", u""});
    ASSERT_EQ(post(gateway_.http("/API/XML/receivedArenda.php")), u"1");
    EXPECT_EQ(node(u"code"), u"1");

    const auto received = gateway_.journal();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].target, "/send.xml");
    EXPECT_EQ(received[1].target, "/API/XML/receivedArenda.php");
    for (const auto& request : received)
        EXPECT_FALSE(request.has("proxy-authorization")) << "the proxy's credentials stay with it";

    // Wrong credentials: the proxy's refusal is the result, the request stays open.
    addin().call(u"ПараметрыПрокси", {1, u"127.0.0.1", port, u"user", u"wrong"});
    prepareSend(u"check");
    const std::string refusal = u8(post(gateway_.https("/send.xml")));
    EXPECT_EQ(refusal.rfind("HTTP/1.", 0), 0u) << refusal;
    EXPECT_TRUE(refusal.find(" 401 ") != std::string::npos ||
                refusal.find(" 407 ") != std::string::npos)
        << refusal;
    EXPECT_EQ(gateway_.journal().size(), 2u);
    EXPECT_EQ(failureOf(u"ДобавитьНоду", {u"comment", u"", u"", u""}), u"");
}

// The settings a 1C script passes to ПараметрыПрокси reach an NTLM proxy
// intact: the user with its domain and a Cyrillic password.
TEST_F(EndToEnd, HttpsThroughAnNtlmProxy) {
    const std::string proxies = environmentOf("NOMVEX_E2E_AUTH_PROXIES");
    if (proxies.empty()) GTEST_SKIP() << "no authenticating proxies";
    if (http::proxyHandshakesAvailable() && environmentOf("NOMVEX_E2E_NTLM_AUTH").empty())
        GTEST_SKIP() << "wine's NTLM needs winbind's ntlm_auth";
    const int port = portOf(proxies, "ntlm");
    ASSERT_NE(port, 0);

    EXPECT_EQ(addin()
                  .call(u"ПараметрыПрокси", {1, u"127.0.0.1", port, u"NOMVEX\\tester", u"Пароль-1"})
                  .number,
              0);
    prepareSend(u"check");
    const std::u16string result = post(gateway_.https("/send.xml"));
    if (http::proxyHandshakesAvailable()) {
        ASSERT_EQ(result, u"1");
        EXPECT_EQ(node(u"allRecivers"), u"2");
        ASSERT_EQ(gateway_.journal().size(), 1u);
    } else {
        EXPECT_EQ(result, u"Прокси 127.0.0.1:" + u16(std::to_string(port)) +
                              u" требует проверку подлинности способом, который не "
                              u"поддерживается: ntlm");
        EXPECT_TRUE(gateway_.journal().empty());
        EXPECT_EQ(failureOf(u"ДобавитьНоду", {u"comment", u"", u"", u""}), u"")
            << "the request stays open";
    }
}

TEST_F(EndToEnd, UnreachablePortGivesAMessageAndTheSameDocumentGoesAgain) {
    prepareSend(u"check");
    // Nothing listens on port 1 of the loopback.
    const std::u16string result = post("https://127.0.0.1:1/send.xml");
    EXPECT_NE(result, u"1");
    EXPECT_NE(result.find(u"127.0.0.1:1"), std::u16string::npos) << u8(result);
    EXPECT_TRUE(addin().takeReports().empty()) << "a transport failure is reported to nobody";

    ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
    EXPECT_EQ(node(u"allRecivers"), u"2");
    const auto received = gateway_.journal();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].body.find("<password>demo-password</password>"), std::string::npos);
}

TEST_F(EndToEnd, TestModeFilesOfACompletedExchange) {
    const std::filesystem::path requestFile(platform::testModeFile(u"req.xml"));
    const std::filesystem::path answerFile(platform::testModeFile(u"res.xml"));
    std::filesystem::remove(requestFile);
    std::filesystem::remove(answerFile);
    ASSERT_EQ(addin().set(u"ТестовыйРежим", Arg(1)), S_OK);
    for (const auto* action : {u"check", u"send"}) {
        prepareSend(action);
        ASSERT_EQ(post(gateway_.https("/send.xml")), u"1");
        const auto received = gateway_.journal();
        std::string masked = received.back().body;
        const std::string secret = "<password>demo-password</password>";
        masked.replace(masked.find(secret), secret.size(), "<password>********</password>");
        EXPECT_EQ(readFile(requestFile), masked) << "the request as sent, its password masked";
        const std::string answer = readFile(answerFile);
        EXPECT_EQ(
            answer.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><code>1</code>", 0), 0u)
            << answer;
        EXPECT_NE(answer.find("<allRecivers>2</allRecivers>"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("<smsid>") != std::string::npos, action == std::u16string(u"send"));
    }
    std::filesystem::remove(requestFile);
    std::filesystem::remove(answerFile);
}

} // namespace
} // namespace nomvex::test
