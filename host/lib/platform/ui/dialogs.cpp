#include "platform/ui/dialogs.h"

#include <cstdio>

#include "platform/ui/execution_side.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/transcript.h"

namespace bsl::ui {
namespace {

using json = nlohmann::json;

bool isCancel(const json& answer) {
    return answer.is_object() && answer.contains("cancel") && answer["cancel"] == true;
}

bool isTimeout(const json& answer) {
    return answer.is_object() && answer.contains("timeout") && answer["timeout"] == true;
}

// Digits before and after the point of a number as the person types it.
std::pair<int, int> digitsOf(const Decimal& d) {
    std::string text = d.toString();
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    auto point = text.find_first_of(".,");
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole == "0") whole.clear();
    return {static_cast<int>(whole.size()), static_cast<int>(fraction.size())};
}

std::optional<Decimal> numberFromJson(const json& j) {
    if (j.is_number_integer()) return Decimal(j.get<int64_t>());
    if (j.is_number_unsigned()) return Decimal::parse(std::to_string(j.get<uint64_t>()));
    if (j.is_number_float()) return Decimal::parse(j.dump());
    return std::nullopt;
}

} // namespace

std::string dateToJson(DateTime d) {
    CivilTime c = d.civil();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day,
                  c.hour, c.minute, c.second);
    return text;
}

std::optional<DateTime> dateFromJson(const json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    CivilTime c;
    char tail = 0;
    if (s.size() != 19 || std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &c.year, &c.month,
                                      &c.day, &c.hour, &c.minute, &c.second, &tail) != 6)
        return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    return DateTime::fromCivil(c);
}

void Dialogs::requireClient(const Str& name) const {
    auto* side = in_.services().find<ExecutionSide>();
    if (side && side->onServer())
        raise(u("Процедура или функция с указанным именем не определена (") + name + U")");
}

void Dialogs::record(json event) {
    if (auto* t = in_.services().find<Transcript>()) t->add(std::move(event));
}

json Dialogs::ask(json dialog) {
    auto* user = in_.services().find<ScriptedUser>();
    if (!user) throw SessionError("no scripted user answers the dialog " + dialog.dump());
    return user->next(dialog);
}

std::optional<size_t> Dialogs::question(const Str& name, const Str& text,
                                        const std::vector<Str>& buttons,
                                        std::optional<size_t> defaultButton, int timeoutSeconds,
                                        const std::optional<Str>& title) {
    (void)defaultButton;
    requireClient(name);
    json dialog = {{"event", "question"}, {"text", toUtf8(text)}, {"buttons", json::array()}};
    for (const Str& b : buttons)
        dialog["buttons"].push_back(toUtf8(b));
    if (title) dialog["title"] = toUtf8(*title);
    json answer = ask(dialog);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<size_t> pressed;
    if (isTimeout(answer)) {
        if (timeoutSeconds <= 0) user.refuse(dialog, answer, "the question has no timeout");
    } else {
        std::string caption;
        if (isCancel(answer))
            caption = "Отмена";
        else if (answer.is_string())
            caption = answer.get<std::string>();
        else
            user.refuse(dialog, answer, "a question takes a button's caption");
        for (size_t i = 0; i < buttons.size(); ++i)
            if (toUtf8(buttons[i]) == caption) pressed = i;
        if (!pressed) user.refuse(dialog, answer, "the question has no button \"" + caption + "\"");
    }
    dialog["answer"] = pressed ? json(toUtf8(buttons[*pressed])) : json(nullptr);
    record(std::move(dialog));
    return pressed;
}

void Dialogs::warning(const Str& name, const Str& text, int timeoutSeconds,
                      const std::optional<Str>& title) {
    (void)timeoutSeconds;
    requireClient(name);
    json event = {{"event", "warning"}, {"text", toUtf8(text)}};
    if (title) event["title"] = toUtf8(*title);
    record(std::move(event));
}

std::optional<size_t> Dialogs::choose(json dialog, const std::vector<ChoiceItem>& items) {
    dialog["items"] = json::array();
    for (const ChoiceItem& item : items)
        dialog["items"].push_back(toUtf8(item.presentation));
    json answer = ask(dialog);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<size_t> picked;
    if (isCancel(answer)) {
    } else if (answer.is_string()) {
        for (size_t i = 0; i < items.size() && !picked; ++i)
            if (toUtf8(items[i].presentation) == answer.get<std::string>()) picked = i;
        if (!picked) user.refuse(dialog, answer, "the list has no such item");
    } else if (answer.is_object() && answer.contains("index") &&
               answer["index"].is_number_integer()) {
        auto index = answer["index"].get<int64_t>();
        if (index < 0 || static_cast<size_t>(index) >= items.size())
            user.refuse(dialog, answer, "the list has " + std::to_string(items.size()) + " items");
        picked = static_cast<size_t>(index);
    } else {
        user.refuse(dialog, answer, "a choice takes an item's presentation or {\"index\": n}");
    }
    dialog["answer"] = picked ? json(toUtf8(items[*picked].presentation)) : json(nullptr);
    record(std::move(dialog));
    return picked;
}

std::optional<size_t> Dialogs::chooseFromList(const Str& dialog, const Str& title,
                                              const std::vector<ChoiceItem>& items,
                                              std::optional<size_t> initial) {
    (void)initial;
    requireClient(dialog);
    return choose({{"event", "choice"}, {"dialog", toUtf8(dialog)}, {"title", toUtf8(title)}},
                  items);
}

std::optional<size_t> Dialogs::chooseFromMenu(const Str& dialog, const Str& title,
                                              const std::vector<ChoiceItem>& items,
                                              std::optional<size_t> initial) {
    return chooseFromList(dialog, title, items, initial);
}

std::optional<Str> Dialogs::inputString(const Str& dialog, const Str& title, const Str& initial,
                                        int length, bool multiline) {
    (void)initial;
    requireClient(dialog);
    json event = {{"event", "input"}, {"dialog", toUtf8(dialog)}, {"title", toUtf8(title)}};
    json answer = ask(event);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<Str> entered;
    if (!isCancel(answer)) {
        if (!answer.is_string()) user.refuse(event, answer, "a string input takes a text");
        Str text = fromUtf8(answer.get<std::string>());
        if (length > 0 && text.size() > static_cast<size_t>(length))
            user.refuse(event, answer,
                        "the field takes at most " + std::to_string(length) + " characters");
        if (!multiline && text.find_first_of(U"\r\n") != Str::npos)
            user.refuse(event, answer, "the field takes one line");
        entered = std::move(text);
    }
    event["answer"] = entered ? json(toUtf8(*entered)) : json(nullptr);
    record(std::move(event));
    return entered;
}

std::optional<Decimal> Dialogs::inputNumber(const Str& dialog, const Str& title,
                                            const Decimal& initial, int length, int precision) {
    (void)initial;
    requireClient(dialog);
    json event = {{"event", "input"}, {"dialog", toUtf8(dialog)}, {"title", toUtf8(title)}};
    json answer = ask(event);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<Decimal> entered;
    if (!isCancel(answer)) {
        entered = numberFromJson(answer);
        if (!entered) user.refuse(event, answer, "a number input takes a number");
        auto [whole, fraction] = digitsOf(*entered);
        if (fraction > precision)
            user.refuse(event, answer,
                        "the field takes " + std::to_string(precision) + " fractional digits");
        if (length > 0 && whole > length - precision)
            user.refuse(event, answer,
                        "the field takes " + std::to_string(length - precision) +
                            " digits before the point");
        event["answer"] = answer;
    } else {
        event["answer"] = nullptr;
    }
    record(std::move(event));
    return entered;
}

std::optional<DateTime> Dialogs::inputDate(const Str& dialog, const Str& title, DateTime initial,
                                           DateParts parts) {
    (void)initial;
    requireClient(dialog);
    json event = {{"event", "input"}, {"dialog", toUtf8(dialog)}, {"title", toUtf8(title)}};
    json answer = ask(event);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<DateTime> entered;
    if (!isCancel(answer)) {
        entered = dateFromJson(answer);
        if (!entered) user.refuse(event, answer, "a date input takes \"YYYY-MM-DDTHH:MM:SS\"");
        constexpr int64_t day = 86400;
        if (parts == DateParts::Date && entered->seconds() % day != 0)
            user.refuse(event, answer, "the field takes a date without time");
        if (parts == DateParts::Time) entered = DateTime(entered->seconds() % day);
        event["answer"] = dateToJson(*entered);
    } else {
        event["answer"] = nullptr;
    }
    record(std::move(event));
    return entered;
}

std::optional<Period> Dialogs::period(const Str& dialog, DateTime begin, DateTime end) {
    (void)begin;
    (void)end;
    requireClient(dialog);
    json event = {{"event", "period"}, {"dialog", toUtf8(dialog)}};
    json answer = ask(event);
    auto& user = in_.services().get<ScriptedUser>();
    std::optional<Period> chosen;
    if (!isCancel(answer)) {
        if (!answer.is_object() || !answer.contains("begin") || !answer.contains("end"))
            user.refuse(event, answer, "a period takes {\"begin\": ..., \"end\": ...}");
        auto b = dateFromJson(answer["begin"]);
        auto e = dateFromJson(answer["end"]);
        if (!b || !e) user.refuse(event, answer, "the dates are \"YYYY-MM-DDTHH:MM:SS\"");
        if (*e < *b) user.refuse(event, answer, "the period ends before it begins");
        chosen = Period{*b, *e};
        event["answer"] = {{"begin", dateToJson(*b)}, {"end", dateToJson(*e)}};
    } else {
        event["answer"] = nullptr;
    }
    record(std::move(event));
    return chosen;
}

void Dialogs::state(const Str& text) {
    requireClient(U"Состояние");
    record({{"event", "state"}, {"text", toUtf8(text)}});
}

void Dialogs::message(const Str& text, const std::optional<Str>& marker) {
    json event = {{"event", "message"}, {"text", toUtf8(text)}};
    if (marker) event["marker"] = toUtf8(*marker);
    record(std::move(event));
}

} // namespace bsl::ui
