#include "bsl/stdlib/calendar.h"

#include <algorithm>

#include "bsl/core/errors.h"

namespace bsl {
namespace {

constexpr int64_t kDay = 86400;

DateTime fromSeconds(int64_t s) {
    if (s < 0 || s > DateTime::kMaxSeconds) raise("Недопустимое значение даты");
    return DateTime(s);
}

CivilTime withTime(CivilTime t, int h, int m, int s) {
    t.hour = h;
    t.minute = m;
    t.second = s;
    return t;
}

} // namespace

DateTime checkedDate(const CivilTime& t) {
    auto d = DateTime::fromCivil(t);
    if (!d) raise("Недопустимое значение даты");
    return *d;
}

DateTime dayStart(DateTime d) {
    return DateTime(d.seconds() - d.seconds() % kDay);
}

DateTime dayEnd(DateTime d) {
    return DateTime(dayStart(d).seconds() + kDay - 1);
}

DateTime weekStart(DateTime d) {
    return fromSeconds(dayStart(d).seconds() - (d.weekDay() - 1) * kDay);
}

DateTime weekEnd(DateTime d) {
    return fromSeconds(weekStart(d).seconds() + 7 * kDay - 1);
}

DateTime monthStart(DateTime d) {
    CivilTime t = d.civil();
    t.day = 1;
    return checkedDate(withTime(t, 0, 0, 0));
}

DateTime monthEnd(DateTime d) {
    CivilTime t = d.civil();
    t.day = daysInMonth(t.year, t.month);
    return checkedDate(withTime(t, 23, 59, 59));
}

DateTime quarterStart(DateTime d) {
    CivilTime t = d.civil();
    t.month = (t.month - 1) / 3 * 3 + 1;
    t.day = 1;
    return checkedDate(withTime(t, 0, 0, 0));
}

DateTime quarterEnd(DateTime d) {
    CivilTime t = d.civil();
    t.month = (t.month - 1) / 3 * 3 + 3;
    t.day = daysInMonth(t.year, t.month);
    return checkedDate(withTime(t, 23, 59, 59));
}

DateTime yearStart(DateTime d) {
    CivilTime t = d.civil();
    t.month = t.day = 1;
    return checkedDate(withTime(t, 0, 0, 0));
}

DateTime yearEnd(DateTime d) {
    CivilTime t = d.civil();
    t.month = 12;
    t.day = 31;
    return checkedDate(withTime(t, 23, 59, 59));
}

DateTime addMonths(DateTime d, int64_t months) {
    CivilTime t = d.civil();
    if (months > 12 * 10000 || months < -12 * 10000) raise("Недопустимое значение даты");
    int64_t total = static_cast<int64_t>(t.year) * 12 + (t.month - 1) + months;
    if (total < 12 || total >= 10000 * 12) raise("Недопустимое значение даты");
    t.year = static_cast<int>(total / 12);
    t.month = static_cast<int>(total % 12) + 1;
    t.day = std::min(t.day, daysInMonth(t.year, t.month));
    return checkedDate(t);
}

} // namespace bsl
