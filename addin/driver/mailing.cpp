#include "driver/mailing.h"

#include <stdexcept>

namespace nomvex::driver {

namespace {

LONG methodNumber(const Members& addin, std::u16string_view name) {
    const LONG number = addin.findMethod(name);
    if (number < 0) throw std::invalid_argument("the add-in has no method the mailing needs");
    return number;
}

} // namespace

void prepareMailing(const Members& addin, const Mailing& mailing, std::u16string_view action) {
    // Numbers looked up once: a mailing makes a call per recipient.
    const LONG add = methodNumber(addin, u"ДобавитьНоду");
    addin.callWithTexts(methodNumber(addin, u"НачатьПодготовку"), {u"data"});
    addin.callWithTexts(add, {u"login", mailing.login, u"", u""});
    addin.callWithTexts(add, {u"password", mailing.password, u"", u""});
    addin.callWithTexts(add, {u"app", mailing.application, u"", u""});
    addin.callWithTexts(add, {u"source", mailing.sender, u"", u""});
    addin.callWithTexts(add, {u"action", action, u"", u""});
    addin.callWithTexts(add, {u"channel", mailing.channel, u"", u""});
    addin.callWithTexts(add, {u"text", mailing.text, u"", u""});
    for (std::size_t i = 0; i < mailing.recipients; ++i)
        addin.callWithTexts(add, {u"to", u"", u"number", mailing.number(i)});
}

std::u16string post(const Members& addin, std::u16string_view url) {
    return addin.callWithTexts(methodNumber(addin, u"Пост"), {url});
}

std::u16string answerElement(const Members& addin, std::u16string_view name) {
    return addin.callWithTexts(methodNumber(addin, u"ПолучитьНоду"), {name, u""});
}

} // namespace nomvex::driver
