// One mailing as 1C runs it: the request built through ILanguageExtender with
// one `ДобавитьНоду` per element, `Пост` to the gateway over HTTPS, the answer
// read back. Prints the phases' wall times, the document's size and the
// process's peak resident memory; writes the serialised document for the
// curl floor.
// Usage: nomvex-mailing-bench URL RECIPIENTS DOCUMENT_OUT

#include "AddInObj.h"
#include "Nomvex.h"
#include "driver/connection.h"
#include "driver/mailing.h"
#include "driver/object.h"
#include "text/utf.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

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

} // namespace

int main(int argc, char** argv) try {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL RECIPIENTS DOCUMENT_OUT\n", argv[0]);
        return 2;
    }
    const std::u16string url = text::fromUtf8(argv[1]);
    const int recipients = std::atoi(argv[2]);
    if (recipients < 0) throw std::invalid_argument("RECIPIENTS must not be negative");
    const long baseline = peakKilobytes();

    ole::ComPtr<IClassFactory> factory;
    if (FAILED(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put())))
        throw std::runtime_error("the add-in's class factory could not be had");
    driver::Connection connection; // reports kept, checked after each phase
    const auto addin = driver::Object::create(*factory.get(), connection);

    driver::Mailing mailing;
    mailing.login = u"demo";
    mailing.password = u"demo-password";
    mailing.text = u"Здравствуйте! Ваш заказ готов.";
    mailing.recipients = static_cast<std::size_t>(recipients);
    mailing.number = number;

    const auto start = std::chrono::steady_clock::now();
    driver::prepareMailing(addin, mailing, u"check");
    const double built = seconds(start);
    failOnReports(connection);
    const long builtPeak = peakKilobytes(); // the request document in memory

    // Kept for the curl floor; taken outside the timed phases.
    auto* member = static_cast<AddInObject*>(&addin.initDone())->memberObject();
    std::string document = member->serializedRequest();
    std::ofstream(argv[3], std::ios::binary) << document;
    const std::size_t documentBytes = document.size();
    std::string().swap(document);

    const auto posting = std::chrono::steady_clock::now();
    const std::u16string result = driver::post(addin, url);
    if (result != u"1") throw std::runtime_error("Пост: " + text::toUtf8(result));
    const std::u16string code = driver::answerElement(addin, u"code");
    const std::u16string count = driver::answerElement(addin, u"allRecivers");
    const std::u16string price = driver::answerElement(addin, u"priceOfSending");
    const double postParse = seconds(posting);
    const double total = seconds(start);
    failOnReports(connection);

    std::printf(
        "recipients %d\ndocument_bytes %zu\nanswer code=%s allRecivers=%s priceOfSending=%s\n"
        "build_s %.3f\npost_parse_s %.3f\ntotal_s %.3f\npeak_rss_kb %ld\nbaseline_rss_kb %ld\n"
        "built_rss_kb %ld\n",
        recipients, documentBytes, text::toUtf8(code).c_str(), text::toUtf8(count).c_str(),
        text::toUtf8(price).c_str(), built, postParse, total, peakKilobytes(), baseline, builtPeak);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "mailing bench: %s\n", error.what());
    return 1;
}
