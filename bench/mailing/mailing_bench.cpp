// One mailing as 1C runs it: the request built through ILanguageExtender with
// one `ДобавитьНоду` per element, `Пост` to the gateway over HTTPS, the answer
// read back and checked (anything but code 1 fails the run). Prints the
// phases' wall times, the document's size and the process's peak resident
// memory.
//
// Usage: nomvex-mailing-bench URL RECIPIENTS DOCUMENT_OUT
//   the check request of the bundled demo account to RECIPIENTS generated
//   numbers with one common text; writes the serialised document for the
//   curl floor.
// Usage: nomvex-mailing-bench --replay URL ELEMENTS...
//   each ELEMENTS file (request_elements.py) is one request a processing
//   posted, element by element: rebuilt through the members in the same
//   order (same login, personal texts, action) and posted, one after another.

#include "AddInObj.h"
#include "driver/connection.h"
#include "driver/mailing.h"
#include "driver/object.h"
#include "failure.h"
#include "text/utf.h"
#include "transport.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace nomvex;

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::u16string number(std::size_t i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "+7900%07zu", i);
    return text::fromUtf8(digits);
}

// A mailing the add-in complained about measures nothing.
void failOnReports(driver::Connection& connection) {
    const auto reports = connection.takeReports();
    if (!reports.empty())
        throw std::runtime_error("the add-in reported: " +
                                 text::toUtf8(reports.front().description));
}

// One `ДобавитьНоду`: element name, text, attribute name, attribute value.
struct Element {
    std::u16string name, text, attribute, value;
};

struct Request {
    std::u16string root;
    std::vector<Element> elements;
};

// The field's escapes (\\, \t, \n, \r) undone.
std::u16string unescape(const std::string& field, const std::string& where) {
    std::string plain;
    plain.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            plain += field[i];
            continue;
        }
        if (++i == field.size()) throw std::runtime_error(where + ": a lone backslash");
        switch (field[i]) {
        case '\\':
            plain += '\\';
            break;
        case 't':
            plain += '\t';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            throw std::runtime_error(where + ": unknown escape \\" + field[i]);
        }
    }
    return text::fromUtf8(plain);
}

// The root's name on the first line, then one element a line: four fields
// separated by tabs.
Request readRequest(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string(path) + ": cannot be read");
    Request request;
    std::string line;
    if (!std::getline(in, line) || line.empty())
        throw std::runtime_error(std::string(path) + ": no root element on line 1");
    request.root = unescape(line, path);
    for (std::size_t number = 2; std::getline(in, line); ++number) {
        const std::string where = std::string(path) + ":" + std::to_string(number);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields.size() != 4)
            throw std::runtime_error(where + ": " + std::to_string(fields.size()) +
                                     " fields where 4 are expected");
        request.elements.push_back({unescape(fields[0], where), unescape(fields[1], where),
                                    unescape(fields[2], where), unescape(fields[3], where)});
    }
    return request;
}

void build(const driver::Members& addin, const Request& request) {
    const LONG add = addin.methodNumber(u"ДобавитьНоду");
    addin.callWithTexts(addin.methodNumber(u"НачатьПодготовку"), {request.root});
    for (const auto& e : request.elements)
        addin.callWithTexts(add, {e.name, e.text, e.attribute, e.value});
}

struct Answer {
    std::u16string code, recipients, price;
};

// `Пост` and the answer's elements as the send form reads them; a failed
// exchange or a refusal ends the run with the gateway's description.
Answer postAndRead(const driver::Members& addin, std::u16string_view url) {
    const std::u16string result = driver::post(addin, url);
    if (result != u"1") throw std::runtime_error("Пост: " + text::toUtf8(result));
    Answer answer{driver::answerElement(addin, u"code"),
                  driver::answerElement(addin, u"allRecivers"),
                  driver::answerElement(addin, u"priceOfSending")};
    if (answer.code != u"1")
        throw std::runtime_error("the gateway refused the request: code " +
                                 text::toUtf8(answer.code) + ", " +
                                 text::toUtf8(driver::answerElement(addin, u"descr")));
    return answer;
}

// Where the next post's document goes instead of the gateway: its size, and
// the file for the curl floor when one is named.
struct Keep {
    const char* file = nullptr;
    std::size_t bytes = 0;
};
Keep* keepNext = nullptr;

constexpr std::u16string_view kKept = u"kept for the benchmark, not sent";

// The add-in's HTTP(S) transport, behind a transport that can keep one
// post's document instead of sending it. That exchange fails, which leaves
// the request open for the `Пост` that is timed, and the document is read
// from the bytes the add-in sends, with no copy of it.
class KeepingTransport final : public Transport {
public:
    void setProxy(const ProxySettings& proxy) override { http_->setProxy(proxy); }
    void setFollowRedirects(bool follow) override { http_->setFollowRedirects(follow); }
    void setLibraryFolder(const std::u16string& folder) override {
        http_->setLibraryFolder(folder);
    }
    std::string post(const std::u16string& url, std::string_view body) override {
        if (!keepNext) return http_->post(url, body);
        Keep& keep = *std::exchange(keepNext, nullptr);
        keep.bytes = body.size();
        if (keep.file) {
            std::ofstream out(keep.file, std::ios::binary);
            if (!out.write(body.data(), static_cast<std::streamsize>(body.size())))
                throw std::runtime_error(std::string(keep.file) + ": cannot be written");
        }
        throw Failure(std::u16string(kKept));
    }

private:
    std::unique_ptr<Transport> http_ = makeHttpTransport();
};

std::unique_ptr<Transport> makeKeepingTransport() {
    return std::make_unique<KeepingTransport>();
}

struct Addin {
    driver::Connection connection; // reports kept, checked after each phase
    driver::Object object;

    static ClassFactory& classFactory() {
        static ClassFactory factory(&makeKeepingTransport);
        return factory;
    }
    Addin() : object(driver::Object::create(classFactory(), connection)) {}

    // The size of the document the next `Пост` sends, written to file when
    // one is named; outside the timed phases.
    std::size_t keepDocument(const char* file = nullptr) {
        Keep keep{file};
        keepNext = &keep;
        const std::u16string result = driver::post(object, u"https://kept.invalid/");
        keepNext = nullptr;
        if (result != kKept)
            throw std::runtime_error("the document could not be kept: " + text::toUtf8(result));
        return keep.bytes;
    }
};

int generated(const char* urlArgument, const char* recipientsArgument, const char* documentOut) {
    const std::u16string url = text::fromUtf8(urlArgument);
    const int recipients = std::atoi(recipientsArgument);
    if (recipients < 0) throw std::invalid_argument("RECIPIENTS must not be negative");
    const long baseline = peakKilobytes();
    Addin addin;

    driver::Mailing mailing;
    mailing.login = u"demo";
    mailing.password = u"demo-password";
    mailing.text = u"Здравствуйте! Ваш заказ готов.";
    mailing.recipients = static_cast<std::size_t>(recipients);
    mailing.number = number;

    const long unbuiltPeak = peakKilobytes(); // the object made, no document yet
    const auto start = std::chrono::steady_clock::now();
    driver::prepareMailing(addin.object, mailing, u"check");
    const double built = seconds(start);
    failOnReports(addin.connection);
    const long builtPeak = peakKilobytes(); // the request document in memory

    // Kept for the curl floor.
    const std::size_t documentBytes = addin.keepDocument(documentOut);

    const auto posting = std::chrono::steady_clock::now();
    const Answer answer = postAndRead(addin.object, url);
    const double postParse = seconds(posting);
    const double total = seconds(start);
    failOnReports(addin.connection);

    std::printf(
        "recipients %d\ndocument_bytes %zu\nanswer code=%s allRecivers=%s priceOfSending=%s\n"
        "build_s %.3f\npost_parse_s %.3f\ntotal_s %.3f\npeak_rss_kb %ld\nbaseline_rss_kb %ld\n"
        "unbuilt_rss_kb %ld\nbuilt_rss_kb %ld\n",
        recipients, documentBytes, text::toUtf8(answer.code).c_str(),
        text::toUtf8(answer.recipients).c_str(), text::toUtf8(answer.price).c_str(), built,
        postParse, total, peakKilobytes(), baseline, unbuiltPeak, builtPeak);
    return 0;
}

int replay(const char* urlArgument, int count, char** paths) {
    const std::u16string url = text::fromUtf8(urlArgument);
    std::vector<Request> requests; // read before anything is timed
    for (int i = 0; i < count; ++i)
        requests.push_back(readRequest(paths[i]));
    Addin addin;

    double builtTotal = 0, postTotal = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        build(addin.object, requests[i]);
        const double built = seconds(start);
        failOnReports(addin.connection);
        const std::size_t documentBytes = addin.keepDocument();

        const auto posting = std::chrono::steady_clock::now();
        const Answer answer = postAndRead(addin.object, url);
        const double postParse = seconds(posting);
        failOnReports(addin.connection);
        builtTotal += built;
        postTotal += postParse;
        std::printf("request %zu elements %zu document_bytes %zu answer code=%s allRecivers=%s "
                    "priceOfSending=%s build_s %.3f post_parse_s %.3f\n",
                    i + 1, requests[i].elements.size(), documentBytes,
                    text::toUtf8(answer.code).c_str(), text::toUtf8(answer.recipients).c_str(),
                    text::toUtf8(answer.price).c_str(), built, postParse);
    }
    std::printf("build_s %.3f\npost_parse_s %.3f\ntotal_s %.3f\npeak_rss_kb %ld\n", builtTotal,
                postTotal, builtTotal + postTotal, peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char** argv) try {
    if (argc >= 4 && std::strcmp(argv[1], "--replay") == 0)
        return replay(argv[2], argc - 3, argv + 3);
    if (argc == 4) return generated(argv[1], argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: %s URL RECIPIENTS DOCUMENT_OUT\n"
                 "       %s --replay URL ELEMENTS...\n",
                 argv[0], argv[0]);
    return 2;
} catch (const std::exception& error) {
    std::fprintf(stderr, "mailing bench: %s\n", error.what());
    return 1;
}
