// One mailing as 1C runs it: the request built through ILanguageExtender with
// one `ДобавитьНоду` per element, `Пост` to the gateway over HTTPS, the answer
// read back. Prints the phases' wall times, the document's size and the
// process's peak resident memory; writes the serialised document for the
// curl floor.
// Usage: nomvex-mailing-bench URL RECIPIENTS DOCUMENT_OUT

#include "AddInObj.h"
#include "Nomvex.h"
#include "ole/bstr.h"
#include "ole/com_ptr.h"
#include "ole/variant.h"
#include "text/utf.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

using namespace nomvex;

namespace {

// Calls a method by name the way the host does: its number from FindMethod,
// the arguments as a fresh SAFEARRAY of VARIANT texts, CallAsFunc.
class Host {
public:
    explicit Host(ILanguageExtender* addin) : addin_(addin) {}

    LONG method(const std::u16string& name) {
        ole::Bstr text(name);
        LONG number = -1;
        addin_->FindMethod(text.get(), &number);
        if (number < 0) throw std::runtime_error("no method " + text::toUtf8(name));
        return number;
    }
    std::u16string call(LONG number, std::initializer_list<std::u16string> args) {
        SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(args.size()));
        LONG index = 0;
        for (const auto& arg : args) {
            ole::Variant value;
            value.setText(arg);
            SafeArrayPutElement(params, &index, value.get());
            ++index;
        }
        ole::Variant result;
        const HRESULT hr = addin_->CallAsFunc(number, result.get(), &params);
        SafeArrayDestroy(params);
        if (FAILED(hr)) throw std::runtime_error("CallAsFunc failed");
        return result.type() == VT_BSTR ? ole::textOf(result.get()->bstrVal) : u"";
    }

private:
    ILanguageExtender* addin_;
};

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::u16string number(int i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "+7900%07d", i);
    return text::fromUtf8(digits);
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL RECIPIENTS DOCUMENT_OUT\n", argv[0]);
        return 2;
    }
    const std::u16string url = text::fromUtf8(argv[1]);
    const int recipients = std::atoi(argv[2]);
    const long baseline = peakKilobytes();

    ole::ComPtr<IClassFactory> factory;
    ole::ComPtr<IInitDone> init;
    if (FAILED(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory.put())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IInitDone, init.put())))
        throw std::runtime_error("the add-in object could not be created");
    init->Init(nullptr);
    ole::ComPtr<ILanguageExtender> extender;
    init->QueryInterface(IID_ILanguageExtender, extender.put());
    Host host(extender.get());

    const auto start = std::chrono::steady_clock::now();
    const LONG begin = host.method(u"НачатьПодготовку");
    const LONG add = host.method(u"ДобавитьНоду");
    host.call(begin, {u"data"});
    host.call(add, {u"login", u"demo", u"", u""});
    host.call(add, {u"password", u"demo-password", u"", u""});
    host.call(add, {u"app", u"1C", u"", u""});
    host.call(add, {u"source", u"Nomvex", u"", u""});
    host.call(add, {u"action", u"check", u"", u""});
    host.call(add, {u"channel", u"0", u"", u""});
    host.call(add, {u"text", u"Здравствуйте! Ваш заказ готов.", u"", u""});
    for (int i = 0; i < recipients; ++i)
        host.call(add, {u"to", u"", u"number", number(i)});
    const double built = seconds(start);
    const long builtPeak = peakKilobytes(); // the request document in memory

    // Kept for the curl floor; taken outside the timed phases.
    auto* member = static_cast<AddInObject*>(static_cast<IInitDone*>(init.get()))->memberObject();
    std::string document = member->serializedRequest();
    std::ofstream(argv[3], std::ios::binary) << document;
    const std::size_t documentBytes = document.size();
    std::string().swap(document);

    const auto posting = std::chrono::steady_clock::now();
    const std::u16string result = host.call(host.method(u"Пост"), {url});
    if (result != u"1") throw std::runtime_error("Пост: " + text::toUtf8(result));
    const LONG get = host.method(u"ПолучитьНоду");
    const std::u16string code = host.call(get, {u"code", u""});
    const std::u16string count = host.call(get, {u"allRecivers", u""});
    const std::u16string price = host.call(get, {u"priceOfSending", u""});
    const double postParse = seconds(posting);
    const double total = seconds(start);
    init->Done();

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
