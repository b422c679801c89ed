// Dates as 7.7 has them: days without a time of day, shown "ДД.ММ.ГГГГ",
// read from "ДД.ММ.ГГГГ" or "ДД.ММ.ГГ". Shared by the date functions,
// Формат and the internal string form.
#pragma once

#include <optional>

#include "bsl/core/date_time.h"
#include "bsl/core/text.h"

namespace bsl::v77 {

// The day of a moment (its time of day dropped).
DateTime dayOf(DateTime d);
// "31.01.2024"; the empty date gives "  .  .    ".
Str dateText(DateTime d, bool fourDigitYear = true);
// "31.01.2024", "31.01.24" (years 00-29 are 2000-2029, 30-99 are 1930-1999),
// blanks around allowed; an empty or blank-and-dots text is the empty date.
// nullopt when it is no date.
std::optional<DateTime> parseDateText(const Str& text);
int twoDigitYearToFull(int yy);

const char* monthName(int month);         // "Январь"
const char* monthNameGenitive(int month); // "Января"
const char* weekDayName(int weekDay);     // 1 = "Понедельник"

// The working date of the session (РабочаяДата): today until a script sets it.
struct WorkingDate {
    std::optional<DateTime> date;
};

} // namespace bsl::v77
