// A mailing as the 1C send form runs it through the add-in's members: the
// request built with one `ДобавитьНоду` per element (envelope, sender name,
// action, channel, text, one "to" per number), `Пост` to the gateway, the
// answer's elements read with `ПолучитьНоду`. The demonstration and the
// benchmark run it; tests drive the members one by one.
#pragma once

#include "driver/members.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nomvex::driver {

struct Mailing {
    std::u16string login;
    std::u16string password;
    std::u16string text;
    std::u16string application = u"1C";
    std::u16string sender = u"Nomvex";
    std::u16string channel = u"0";
    // Recipient numbers: how many, and the i-th of them.
    std::size_t recipients = 0;
    std::function<std::u16string(std::size_t)> number;
};

// The send form's request for `action` ("check" or "send"), as the member
// calls build it. Throws when a member is missing or a call fails; the
// add-in's own reports go to the connection.
void prepareMailing(const Members& addin, const Mailing& mailing, std::u16string_view action);

// `Пост` of the prepared request: "1" when the exchange completed, otherwise
// the failure's text.
std::u16string post(const Members& addin, std::u16string_view url);

// `ПолучитьНоду(name, "")`: the answer element's text.
std::u16string answerElement(const Members& addin, std::u16string_view name);

} // namespace nomvex::driver
