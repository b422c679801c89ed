// HTTPСоединение against the gateway simulator on loopback: a request file
// posted and its answer file, the server checked against the session's trust
// store, and each failure as the script sees it.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "gateway_process.h"
#include "platform/http/internet_proxy.h"
#include "platform/http/transfer.h"
#include "session.h"

#include <curl/curl.h>

namespace bsl::http::test {
namespace {
namespace fs = std::filesystem;

const char* kBalanceRequest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<data><login>demo</login><password>demo-password</password>"
                              "<app>1C</app></data>\n";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One gateway with the certificate for 127.0.0.1 and localhost, one whose
// certificate names another host; both from the test CA.
class Gateways {
public:
    Gateways() {
        makeTestCertificates(certificates.path());
        const fs::path c = certificates.path();
        fs::create_directories(journal.path() / "good");
        fs::create_directories(journal.path() / "wrong");
        good = std::make_unique<GatewayProcess>(c / "server.pem", c / "server.key",
                                                journal.path() / "good");
        wrongHost = std::make_unique<GatewayProcess>(c / "wrong-host.pem", c / "wrong-host.key",
                                                     journal.path() / "wrong");
    }
    ScratchFolder certificates{"http-test-ca"};
    ScratchFolder journal{"http-test-journal"};
    std::unique_ptr<GatewayProcess> good, wrongHost;
};

class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gateways_ = new Gateways(); }
    static void TearDownTestSuite() {
        delete gateways_;
        gateways_ = nullptr;
    }
    void SetUp() override {
        std::ofstream(folder_.path() / "balance.xml", std::ios::binary) << kBalanceRequest;
        fs::create_directories(folder_.path() / "store");
        trusting_ = std::make_shared<TrustStore>(folder_.path() / "store");
        trusting_->addCaFile(gateways_->certificates.path() / "ca.pem");
        fs::create_directories(folder_.path() / "system-only");
        systemOnly_ = std::make_shared<TrustStore>(folder_.path() / "system-only");
    }
    Placeholders placeholders() const {
        return {{"tmp", folder_.path().string()},
                {"port", std::to_string(gateways_->good->transportPort())},
                {"account", std::to_string(gateways_->good->accountPort())},
                {"wrong", std::to_string(gateways_->wrongHost->transportPort())},
                {"refused", std::to_string(unusedPort())}};
    }
    bsl::test::Outcome run(const std::string& source, bool trustTestCa = true,
                           Generation g = Generation::V83,
                           size_t maxItems = HostSettings().maxItems) {
        return runInSession(fill(source, placeholders()), folder_.path(),
                            trustTestCa ? trusting_ : systemOnly_, g, maxItems);
    }

    static Gateways* gateways_;
    ScratchFolder folder_{"http-test"};
    std::shared_ptr<TrustStore> trusting_, systemOnly_;
};

Gateways* HttpTest::gateways_ = nullptr;

TEST_F(HttpTest, PostsTheRequestFileAndWritesTheAnswerFile) {
    const auto outcome = run(R"(
        С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        Ответ = ПолучитьИмяВременногоФайла("xml");
        С.ОтправитьДляОбработки(КаталогВременныхФайлов() + "balance.xml", "balance.xml", Ответ);
        Сообщить(Ответ);)");
    ASSERT_EQ(outcome.error, "") << outcome.description;
    const std::string answer = read(outcome.output);
    EXPECT_NE(answer.find("<code>1</code>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<account>1500.00</account>"), std::string::npos) << answer;

    // What the gateway received: the file's bytes as they are, posted to
    // the bare resource, with no form content type added.
    std::vector<fs::path> received;
    for (const auto& e : fs::directory_iterator(gateways_->journal.path() / "good"))
        received.push_back(e.path());
    std::sort(received.begin(), received.end());
    ASSERT_FALSE(received.empty());
    const std::string request = read(received.back());
    EXPECT_EQ(request.rfind("POST /balance.xml HTTP/1.1\r\n", 0), 0u) << request;
    const size_t headersEnd = request.find("\r\n\r\n");
    ASSERT_NE(headersEnd, std::string::npos);
    EXPECT_EQ(request.substr(headersEnd + 4), kBalanceRequest);
    EXPECT_EQ(request.substr(0, headersEnd).find("Content-Type"), std::string::npos) << request;
}

// The request files the tests post, by name: an empty one, a short
// document, and one far longer than libcurl's upload buffer, with bytes of
// every value.
std::string longBody() {
    std::string bytes;
    for (size_t i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes += static_cast<char>((i * 7919) % 256);
    return bytes;
}

struct PostedFileCase {
    const char* name;
    const char* file;
    const char* source; // posts {tmp}/{file}
};

void PrintTo(const PostedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class PostedFiles : public HttpTest, public ::testing::WithParamInterface<PostedFileCase> {};

// A request file goes out read as it is sent, and the request on the wire is
// the one of its bytes held whole: POST, the announced length, exactly the
// file's bytes, no chunks, no content type nor 100 Continue added.
TEST_P(PostedFiles, AsTheyAreWithTheirLength) {
    const PostedFileCase& c = GetParam();
    std::string bytes;
    if (std::string(c.file) == "short.xml") bytes = kBalanceRequest;
    if (std::string(c.file) == "long.bin") bytes = longBody();
    std::ofstream(folder_.path() / c.file, std::ios::binary) << bytes;
    for (const auto& e : fs::directory_iterator(gateways_->journal.path() / "good"))
        fs::remove(e.path());
    std::string source = c.source;
    source.replace(source.find("{file}"), 6, c.file);
    const auto outcome = run(source);
    ASSERT_EQ(outcome.error, "") << outcome.description;
    EXPECT_EQ(outcome.output, "принят");

    std::vector<fs::path> received;
    for (const auto& e : fs::directory_iterator(gateways_->journal.path() / "good"))
        received.push_back(e.path());
    ASSERT_EQ(received.size(), 1u);
    const std::string request = read(received.front());
    EXPECT_EQ(request.rfind("POST /balance.xml HTTP/1.1\r\n", 0), 0u) << request.substr(0, 200);
    const size_t headersEnd = request.find("\r\n\r\n");
    ASSERT_NE(headersEnd, std::string::npos);
    const std::string headers = request.substr(0, headersEnd + 2);
    EXPECT_NE(headers.find("\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n"),
              std::string::npos)
        << headers;
    for (const char* absent : {"Transfer-Encoding", "Expect", "Content-Type"})
        EXPECT_EQ(headers.find(absent), std::string::npos) << absent << " in\n" << headers;
    EXPECT_TRUE(request.substr(headersEnd + 4) == bytes)
        << "a body of " << request.size() - headersEnd - 4 << " bytes, not " << bytes.size();
}

#define POST_FILE_SOURCE(post)                                                                                                             \
    "С = Новый HTTPСоединение(\"127.0.0.1\", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());\n" \
    "Ответ = ПолучитьИмяВременногоФайла(\"xml\");\n" post "\nСообщить(\"принят\");"
#define BY_NAME                                                                                                                    \
    POST_FILE_SOURCE("С.ОтправитьДляОбработки(КаталогВременныхФайлов() + \"{file}\", " \
                     "\"balance.xml\", Ответ);")
#define BY_REQUEST                                                                                                                     \
    POST_FILE_SOURCE("З = Новый HTTPЗапрос(\"balance.xml\");\n"                                                            \
                     "З.УстановитьИмяФайлаТела(КаталогВременныхФайлов() + \"{file}\");\n" \
                     "С.ОтправитьДляОбработки(З, Ответ);")

const PostedFileCase kPostedFiles[] = {
    {"ShortByName", "short.xml", BY_NAME},     {"LongByName", "long.bin", BY_NAME},
    {"EmptyByName", "empty.xml", BY_NAME},     {"ShortByRequest", "short.xml", BY_REQUEST},
    {"LongByRequest", "long.bin", BY_REQUEST},
};

INSTANTIATE_TEST_SUITE_P(Files, PostedFiles, ::testing::ValuesIn(kPostedFiles),
                         [](const auto& p) { return std::string(p.param.name); });

struct HttpCase {
    const char* name;
    const char* source;
    const char* expected;
    const char* error = nullptr;
    bool trustTestCa = true;
    Generation generation = Generation::V83;
    size_t maxItems = HostSettings().maxItems; // the host's bound on what a script holds
};

void PrintTo(const HttpCase& c, std::ostream* os) {
    *os << c.name;
}

#define SECURE_POST(host, port, more)                                                                                                       \
    "С = Новый HTTPСоединение(\"" host "\", " port                                                                                          \
    ",,,,, Новый ЗащищенноеСоединениеOpenSSL()" more                                                                                        \
    ");\nС.ОтправитьДляОбработки(КаталогВременныхФайлов() + \"balance.xml\", \"balance.xml\", " \
    "ПолучитьИмяВременногоФайла());"

const char* const kFailed = "Ошибка при вызове метода контекста (ОтправитьДляОбработки): ";

const HttpCase kHttpCases[] = {
    {"Trusted", SECURE_POST("localhost", "{port}", "") "\nСообщить(\"ок\");", "ок"},
    {"UntrustedAuthority", SECURE_POST("127.0.0.1", "{port}", ""), "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка работы с Интернет: "
     "Удаленный узел не прошел проверку",
     false},
    {"CertificateForAnotherHost", SECURE_POST("127.0.0.1", "{wrong}", ""), "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка работы с Интернет: "
     "Удаленный узел не прошел проверку"},
    {"RefusedPort", SECURE_POST("127.0.0.1", "{refused}", ""), "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка работы с Интернет: "
     "Couldn't connect to server"},
    {"TimeOut",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,, 1, Новый ЗащищенноеСоединениеOpenSSL());
        С.ОтправитьДляОбработки(КаталогВременныхФайлов() + "balance.xml", "fault/slow?delay_ms=4000",
                                ПолучитьИмяВременногоФайла());)",
     "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка работы с Интернет: "
     "Timeout was reached"},
    {"FailureIsCaught",
     R"(Попытка
            С = Новый HTTPСоединение("127.0.0.1", {refused});
            С.Получить("balance.xml", ПолучитьИмяВременногоФайла());
        Исключение
            Сообщить(ОписаниеОшибки());
        КонецПопытки;)",
     "{Тест(3)}: Ошибка при вызове метода контекста (Получить): Ошибка работы с Интернет: "
     "Couldn't connect to server"},
    {"MissingRequestFile",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        С.ОтправитьДляОбработки(КаталогВременныхФайлов() + "нет.xml", "balance.xml");)",
     "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка открытия файла "
     "'{tmp}/нет.xml'"},
    // A folder has no bytes to send (it was once posted as an empty body).
    {"FolderAsRequestFile",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        С.ОтправитьДляОбработки(КаталогВременныхФайлов(), "balance.xml");)",
     "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка открытия файла "
     "'{tmp}/'"},
    {"MissingBodyFileOfARequest",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        З = Новый HTTPЗапрос("balance.xml");
        З.УстановитьИмяФайлаТела(КаталогВременныхФайлов() + "нет.xml");
        С.ОтправитьДляОбработки(З);)",
     "",
     "Ошибка при вызове метода контекста (ОтправитьДляОбработки): Ошибка открытия файла "
     "'{tmp}/нет.xml'"},
    // A status of 4xx or 5xx is an answer, not an error.
    {"ServerErrorIsAnAnswer",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        З = Новый HTTPЗапрос("/fault/500");
        З.УстановитьТелоИзСтроки("x");
        О = С.ОтправитьДляОбработки(З);
        Сообщить(О.КодСостояния);
        Сообщить(СокрЛП(О.ПолучитьТелоКакСтроку()));)",
     "500\nstatus 500"},
    {"RequestObjectWithHeaders",
     R"(С = Новый HTTPСоединение("127.0.0.1", {port},,,,, Новый ЗащищенноеСоединениеOpenSSL());
        Заголовки = Новый Соответствие;
        Заголовки.Вставить("Content-Type", "text/xml; charset=utf-8");
        З = Новый HTTPЗапрос("balance.xml", Заголовки);
        З.УстановитьИмяФайлаТела(КаталогВременныхФайлов() + "balance.xml");
        Файл = ПолучитьИмяВременногоФайла("xml");
        О = С.ОтправитьДляОбработки(З, Файл);
        Сообщить(О.КодСостояния);
        Сообщить(О.Заголовки["Content-Type"]);
        Сообщить(Найти(О.ПолучитьТелоКакСтроку(), "<code>1</code>") > 0);
        Сообщить(О.ПолучитьИмяФайлаТела() = Файл);)",
     "200\ntext/xml; charset=utf-8\nДа\nДа"},
    {"PlainHttpOnAccountEndpoint",
     R"(С = Новый HTTPСоединение("127.0.0.1", {account});
        З = Новый HTTPЗапрос("/API/XML/receivedArenda.php");
        З.УстановитьТелоИзСтроки("<data/>");
        О = С.ВызватьHTTPМетод("POST", З);
        Сообщить(О.КодСостояния);
        Сообщить(Формат(С.Порт, "ЧГ=0"));)",
     "200\n{account}"},
    {"OlderSignatureHasNoRequestObject", R"(З = Новый HTTPЗапрос("balance.xml");)", "",
     "Тип не определен (HTTPЗапрос)", true, Generation::V82},
    {"SecureConnectionIn82", SECURE_POST("localhost", "{port}", "") "\nСообщить(С.Таймаут);", "0",
     nullptr, true, Generation::V82},
    {"NoOsAuthenticationIn82", SECURE_POST("localhost", "{port}", ", Ложь"), "",
     "Слишком много фактических параметров", true, Generation::V82},
    {"No81SecureConnectionObject", R"(З = Новый ЗащищенноеСоединениеOpenSSL();)", "",
     "Тип не определен (ЗащищенноеСоединениеOpenSSL)", true, Generation::V81},
    {"Secure81ByFlag",
     R"(С = Новый HTTPСоединение("localhost", {port},,,, Истина);
        С.ОтправитьДляОбработки(КаталогВременныхФайлов() + "balance.xml", "balance.xml");
        Сообщить(С.Защищенное);)",
     "Да", nullptr, true, Generation::V81},
    // The answer's body is bounded as the script's strings are: past the
    // bound the exchange stops with the memory error, which Попытка catches.
    {"AnswerBodyPastTheHostBound",
     R"(С = Новый HTTPСоединение("127.0.0.1", {account});
        З = Новый HTTPЗапрос("/API/XML/receivedArenda.php");
        З.УстановитьТелоИзСтроки("<data/>");
        Попытка
            О = С.ВызватьHTTPМетод("POST", З);
            Сообщить("принят");
        Исключение
            Сообщить(ОписаниеОшибки());
        КонецПопытки;
        О = С.ВызватьHTTPМетод("POST", З);)",
     "{Тест(5)}: Недостаточно памяти", "Недостаточно памяти", true, Generation::V83, 16},
    {"AnswerBodyWithinTheHostBound",
     R"(С = Новый HTTPСоединение("127.0.0.1", {account});
        З = Новый HTTPЗапрос("/API/XML/receivedArenda.php");
        З.УстановитьТелоИзСтроки("<data/>");
        О = С.ВызватьHTTPМетод("POST", З);
        Сообщить(О.КодСостояния);)",
     "200", nullptr, true, Generation::V83, 4096},
    {"FlagInPlaceOfSecureConnection",
     R"(С = Новый HTTPСоединение("localhost", {port},,,,, Истина);)", "",
     "Несоответствие типов (параметр номер '7')"},
};

class HttpCases : public HttpTest, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(HttpCases, Behaves) {
    const HttpCase& c = GetParam();
    const auto outcome = run(c.source, c.trustTestCa, c.generation, c.maxItems);
    EXPECT_EQ(outcome.error, c.error ? fill(c.error, placeholders()) : "") << outcome.description;
    EXPECT_EQ(outcome.output, fill(c.expected, placeholders()));
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpCases, ::testing::ValuesIn(kHttpCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Failures that cannot be caused on loopback alone (a name lookup would
// leave the machine): their wording by libcurl's result.
TEST(HttpFailureText, ByLibcurlResult) {
    const std::pair<CURLcode, const char*> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Couldn't resolve host name"},
        {CURLE_COULDNT_RESOLVE_PROXY, "Couldn't resolve proxy name"},
        {CURLE_PEER_FAILED_VERIFICATION, "Удаленный узел не прошел проверку"},
        {CURLE_OPERATION_TIMEDOUT, "Timeout was reached"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(failureText(code), text) << code;
}

// How ИнтернетПрокси.Установить maps to the proxy an exchange uses.
TEST(InternetProxyUse, ByProtocol) {
    InternetProxy p;
    p.user = U"общий";
    p.password = U"п1";
    p.entries[U"http"] = {U"proxy.local", 3128, U"", U""};
    p.entries[U"https"] = {U"secure.local", 0, U"свой", U"п2"};
    const auto http = p.forProtocol(U"HTTP");
    EXPECT_EQ(http.url, "http://proxy.local:3128");
    EXPECT_EQ(http.user, "общий") << "an entry without a user takes the proxy's";
    EXPECT_EQ(http.password, "п1");
    const auto https = p.forProtocol(U"https");
    EXPECT_EQ(https.url, "http://secure.local");
    EXPECT_EQ(https.user, "свой");
    EXPECT_EQ(https.password, "п2");
    EXPECT_EQ(p.forProtocol(U"ftp").url, "");
}

} // namespace
} // namespace bsl::http::test
