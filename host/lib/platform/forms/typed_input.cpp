#include "platform/forms/typed_input.h"

#include <optional>
#include <vector>

#include "bsl/core/conversions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scripted_user.h"

namespace bsl::forms {

// A date as a person types it: "дд.мм.гггг" with an optional "чч:мм[:сс]".
namespace {

std::string text(const Str& s) {
    return toUtf8(s);
}

std::optional<DateTime> typedDate(const Str& typed) {
    std::vector<int> parts;
    int current = -1;
    for (char32_t c : typed) {
        if (c >= U'0' && c <= U'9') {
            current = (current < 0 ? 0 : current * 10) + static_cast<int>(c - U'0');
            if (current > 9999) return std::nullopt;
        } else if (c == U'.' || c == U':' || c == U' ') {
            if (current >= 0) parts.push_back(current);
            current = -1;
        } else {
            return std::nullopt;
        }
    }
    if (current >= 0) parts.push_back(current);
    if (parts.size() != 3 && parts.size() != 5 && parts.size() != 6) return std::nullopt;
    CivilTime t;
    t.day = parts[0];
    t.month = parts[1];
    t.year = parts[2];
    if (parts.size() > 3) {
        t.hour = parts[3];
        t.minute = parts[4];
        t.second = parts.size() > 5 ? parts[5] : 0;
    }
    return DateTime::fromCivil(t);
}

} // namespace

// What a person types, as the field's current value says it should be read.
Value readTyped(const FormElement& e, const Value& current, const Str& typed) {
    if (current.isNumber()) {
        Str digits;
        for (char32_t c : typed)
            if (c == U',')
                digits += U'.';
            else if (!isBlank(c))
                digits += c;
        if (digits.empty()) return Value::number(Decimal(0));
        auto d = Decimal::parse(toUtf8(digits));
        if (!d)
            throw ui::SessionError("поле \"" + text(e.name()) + "\" ждёт число, а введено \"" +
                                   text(typed) + "\"");
        return Value::number(*d);
    }
    if (current.isDate()) {
        if (auto d = ui::dateFromJson(toUtf8(typed))) return Value::date(*d);
        if (auto d = typedDate(typed)) return Value::date(*d);
        throw ui::SessionError("поле \"" + text(e.name()) + "\" ждёт дату, а введено \"" +
                               text(typed) + "\"");
    }
    if (current.isBoolean())
        throw ui::SessionError("в поле \"" + text(e.name()) + "\" флажок, а не текст");
    if (current.isObject() && !current.asObject()->classInfo().type().nameRu.empty() &&
        !current.isString())
        throw ui::SessionError("в поле \"" + text(e.name()) + "\" значение выбирают, а не вводят");
    return Value::string(typed);
}

} // namespace bsl::forms
