#include "driver/mailing.h"

namespace nomvex::driver {

void prepareMailing(const Members& addin, const Mailing& mailing, std::u16string_view action) {
    // Numbers looked up once: a mailing makes a call per recipient.
    const LONG add = addin.methodNumber(u"ДобавитьНоду");
    addin.callWithTexts(addin.methodNumber(u"НачатьПодготовку"), {u"data"});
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
    return addin.callWithTexts(u"Пост", {url});
}

std::u16string answerElement(const Members& addin, std::u16string_view name) {
    return addin.callWithTexts(u"ПолучитьНоду", {name, u""});
}

} // namespace nomvex::driver
