#include "bsl/core/date_time.h"

namespace bsl {
namespace {

// Days from 0001-01-01 to the given civil date (Howard Hinnant's algorithm,
// shifted so that day 0 is 0001-01-01).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 719162; // 719162 days from 0001-01-01 to 1970-01-01
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468 - 719162;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

std::optional<DateTime> DateTime::fromCivil(const CivilTime& t) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    int64_t days = daysFromCivil(t.year, t.month, t.day);
    return DateTime(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

CivilTime DateTime::civil() const {
    CivilTime t;
    int64_t days = seconds_ / 86400;
    int64_t rest = seconds_ % 86400;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int DateTime::weekDay() const {
    // 0001-01-01 was a Monday
    return static_cast<int>((seconds_ / 86400) % 7) + 1;
}

int DateTime::dayOfYear() const {
    CivilTime t = civil();
    return static_cast<int>(daysFromCivil(t.year, t.month, t.day) - daysFromCivil(t.year, 1, 1)) +
           1;
}

} // namespace bsl
