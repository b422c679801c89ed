// The main job's demonstration: one mailing as the 1C send form runs it. The
// add-in is reached through real COM (its DLL registered, the object created
// by its ProgID); a check request and a send request are built through the
// members, posted over HTTPS to the gateway, and their answers walked; the
// output is what the 1C user sees.
// Usage: nomvex-demo NOMVEX_DLL GATEWAY_URL TEST_CA_DER
//   GATEWAY_URL is the transport endpoint, e.g. https://127.0.0.1:7214; the
//   test CA is trusted in the user's ROOT store for the run only.

#include "driver/connection.h"
#include "driver/mailing.h"
#include "driver/object.h"
#include "driver/windows/registered_library.h"
#include "driver/windows/trusted_certificate.h"
#include "text/utf.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace nomvex;

namespace {

void print(const std::u16string& line) {
    const std::string utf8 = text::toUtf8(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// The send form's mailing: three recipients, the demo account.
driver::Mailing demoMailing() {
    static const std::u16string numbers[] = {u"+79001234567", u"+79007654321", u"+79031112233"};
    driver::Mailing mailing;
    mailing.login = u"demo";
    mailing.password = u"demo-password";
    mailing.text = u"Здравствуйте! Ваш заказ готов к выдаче.";
    mailing.recipients = std::size(numbers);
    mailing.number = [](std::size_t i) { return numbers[i]; };
    return mailing;
}

// Posts the prepared request; false (with what the user would see) on failure.
bool post(const driver::Members& addin, const std::u16string& url) {
    const std::u16string result = driver::post(addin, url);
    if (result != u"1") {
        print(u"Ошибка: " + result);
        return false;
    }
    if (driver::answerElement(addin, u"code") != u"1") {
        print(u"Ошибка: " + driver::answerElement(addin, u"descr"));
        return false;
    }
    return true;
}

std::filesystem::path path(const char* utf8) {
    return text::wideFromUtf8(utf8);
}

int run(const std::filesystem::path& dll, const std::u16string& gateway,
        const std::filesystem::path& caFile) {
    driver::windows::TrustedCertificate trust(caFile);
    driver::windows::ComApartment com;
    driver::windows::RegisteredLibrary registration(dll);
    // What the add-in reports, the user sees.
    driver::Connection connection(
        [](const driver::Report& report) { print(u"  ! " + report.description); });
    const auto addin =
        driver::Object::create(*driver::windows::classFactory(L"AddIn.Nomvex").get(), connection);
    const std::u16string url = gateway + u"/send.xml";
    const driver::Mailing mailing = demoMailing();

    print(u"Проверка рассылки (" + url + u"):");
    driver::prepareMailing(addin, mailing, u"check");
    if (!post(addin, url)) return 1;
    // The send form asks these three lines as a yes/no question.
    print(u"  Всего получателей: " +
          std::u16string(text::trimControls(driver::answerElement(addin, u"allRecivers"))));
    print(u"  Цена рассылки: " +
          std::u16string(text::trimControls(driver::answerElement(addin, u"priceOfSending"))));
    print(u"  Вы действительно хотите отправить? Да");

    print(u"Отправка рассылки:");
    driver::prepareMailing(addin, mailing, u"send");
    if (!post(addin, url)) return 1;
    print(u"  СМС успешно отправлены");
    return 0;
}

} // namespace

int main(int argc, char** argv) try {
    if (argc != 4) {
        std::fprintf(stderr, "usage: nomvex-demo NOMVEX_DLL GATEWAY_URL TEST_CA_DER\n");
        return 2;
    }
    return run(path(argv[1]), text::fromUtf8(argv[2]), path(argv[3]));
} catch (const std::exception& error) {
    std::fprintf(stderr, "nomvex-demo: %s\n", error.what());
    return 1;
}
