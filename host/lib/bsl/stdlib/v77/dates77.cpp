#include "bsl/stdlib/v77/dates77.h"

#include <cstdio>

#include "bsl/core/value_rules.h"
#include "bsl/stdlib/string_ops.h"

namespace bsl::v77 {
namespace {

const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kMonthsGenitive[] = {"Января",   "Февраля", "Марта",  "Апреля",
                                       "Мая",      "Июня",    "Июля",   "Августа",
                                       "Сентября", "Октября", "Ноября", "Декабря"};
const char* const kWeekDays[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                 "Пятница",     "Суббота", "Воскресенье"};

bool digits(const Str& s, size_t from, size_t count, int& out) {
    if (from + count > s.size()) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < U'0' || s[i] > U'9') return false;
        out = out * 10 + static_cast<int>(s[i] - U'0');
    }
    return true;
}

} // namespace

DateTime dayOf(DateTime d) {
    return DateTime(d.seconds() - d.seconds() % 86400);
}

int twoDigitYearToFull(int yy) {
    return yy < 30 ? 2000 + yy : 1900 + yy;
}

Str dateText(DateTime d, bool fourDigitYear) {
    if (fourDigitYear) return dateText77(d); // as the dialect's value rules show dates
    if (d.isEmpty()) return U"  .  .  ";
    CivilTime t = d.civil();
    char buf[32];
    if (fourDigitYear)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", t.day, t.month, t.year % 100);
    return fromUtf8(buf);
}

std::optional<DateTime> parseDateText(const Str& text) {
    Str s = trimBoth(text);
    bool blank = true;
    for (char32_t c : s)
        if (c != U'.' && !isBlank(c)) blank = false;
    if (blank) return DateTime();
    int day = 0, month = 0, year = 0;
    if (s.size() != 8 && s.size() != 10) return std::nullopt;
    if (!digits(s, 0, 2, day) || s[2] != U'.' || !digits(s, 3, 2, month) || s[5] != U'.')
        return std::nullopt;
    if (s.size() == 10) {
        if (!digits(s, 6, 4, year)) return std::nullopt;
    } else {
        if (!digits(s, 6, 2, year)) return std::nullopt;
        year = twoDigitYearToFull(year);
    }
    return DateTime::fromCivil({year, month, day, 0, 0, 0});
}

const char* monthName(int month) {
    return kMonths[month - 1];
}
const char* monthNameGenitive(int month) {
    return kMonthsGenitive[month - 1];
}
const char* weekDayName(int weekDay) {
    return kWeekDays[weekDay - 1];
}

} // namespace bsl::v77
