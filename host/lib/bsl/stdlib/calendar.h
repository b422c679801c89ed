// Calendar arithmetic both dialects' date functions use. Each raises
// "Недопустимое значение даты" when the result leaves years 1 to 9999.
#pragma once

#include "bsl/core/date_time.h"

namespace bsl {

DateTime checkedDate(const CivilTime& t);
DateTime dayStart(DateTime d);
DateTime dayEnd(DateTime d);
DateTime weekStart(DateTime d); // Monday 00:00:00
DateTime weekEnd(DateTime d);   // Sunday 23:59:59
DateTime monthStart(DateTime d);
DateTime monthEnd(DateTime d);
DateTime quarterStart(DateTime d);
DateTime quarterEnd(DateTime d);
DateTime yearStart(DateTime d);
DateTime yearEnd(DateTime d);
// Months added, the day kept or cut to the month's last (31 January + 1 is the
// end of February); the time of day is kept.
DateTime addMonths(DateTime d, int64_t months);

} // namespace bsl
