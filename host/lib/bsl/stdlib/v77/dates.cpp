// Date functions of 7.7: days without a time of day, the working date, the
// current time into variables, period texts.
#include <cstdio>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/calendar.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/v77/dates77.h"

namespace bsl {
namespace {

using v77::dayOf;

void defineDatePart(Interpreter& in, const char* ru, const char* en, int (*get)(DateTime)) {
    defineFunction(in, ru, en, 1, 1,
                   [get](Interpreter&, Args a) { return num(get(dateArg(a, 0))); });
}

void defineBound(Interpreter& in, const char* ru, const char* en, DateTime (*bound)(DateTime)) {
    defineFunction(in, ru, en, 1, 1, [bound](Interpreter&, Args a) {
        return Value::date(dayOf(bound(dateArg(a, 0))));
    });
}

// Week 1 is the week (Monday to Sunday) that holds 1 January.
int weekOfYear(DateTime d) {
    DateTime first = weekStart(yearStart(d));
    return static_cast<int>((weekStart(d).seconds() - first.seconds()) / (7 * 86400)) + 1;
}

bool sameDay(DateTime a, DateTime b) {
    return dayOf(a) == dayOf(b);
}

// Assumption (docs/host.md, "7.7 built-ins"): a whole year, quarter or month
// is named; any other period is its two dates.
Str periodText(DateTime begin, DateTime end) {
    CivilTime b = begin.civil();
    char buf[96];
    if (sameDay(begin, yearStart(begin)) && sameDay(end, yearEnd(begin))) {
        std::snprintf(buf, sizeof buf, "%d г.", b.year);
    } else if (sameDay(begin, quarterStart(begin)) && sameDay(end, quarterEnd(begin))) {
        std::snprintf(buf, sizeof buf, "%d квартал %d г.", (b.month - 1) / 3 + 1, b.year);
    } else if (sameDay(begin, monthStart(begin)) && sameDay(end, monthEnd(begin))) {
        std::snprintf(buf, sizeof buf, "%s %d г.", v77::monthName(b.month), b.year);
    } else {
        return v77::dateText(begin) + U" - " + v77::dateText(end);
    }
    return fromUtf8(buf);
}

DateTime workingDate(Interpreter& in) {
    auto* w = in.services().find<v77::WorkingDate>();
    return w && w->date ? *w->date : dayOf(in.now());
}

} // namespace

void v77::registerDates(Interpreter& in) {
    in.services().provide(std::make_shared<WorkingDate>());
    defineFunction(in, "ТекущаяДата", "CurDate", 0, 0,
                   [](Interpreter& i, Args) { return Value::date(dayOf(i.now())); });
    // РабочаяДата(Дата, РежимСмены): sets the working date when given; the
    // midnight mode has no meaning here.
    defineFunction(in, "РабочаяДата", "WorkingDate", 0, 2, [](Interpreter& i, Args a) {
        if (given(a, 0)) i.services().get<WorkingDate>().date = dayOf(dateArg(a, 0));
        return Value::date(workingDate(i));
    });
    // ТекущееВремя(Час, Мин, Сек): the time as "ЧЧ:ММ:СС", its parts into the
    // variables given.
    defineFunction(
        in, "ТекущееВремя", "CurrentTime", 0, 3,
        [](Interpreter& i, Args a) {
            CivilTime t = i.now().civil();
            const int parts[] = {t.hour, t.minute, t.second};
            for (size_t k = 0; k < a.size() && k < 3; ++k)
                a[k] = num(parts[k]);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            return str(fromUtf8(buf));
        },
        0b111);
    defineDatePart(in, "ДатаГод", "GetYear", [](DateTime d) { return d.civil().year; });
    defineDatePart(in, "ДатаМесяц", "GetMonth", [](DateTime d) { return d.civil().month; });
    defineDatePart(in, "ДатаЧисло", "GetDay", [](DateTime d) { return d.civil().day; });
    defineDatePart(in, "НомерДняНедели", "GetDayOfWeek", [](DateTime d) { return d.weekDay(); });
    defineDatePart(in, "НомерДняГода", "GetDayOfYear", [](DateTime d) { return d.dayOfYear(); });
    defineDatePart(in, "НомерНеделиГода", "GetWeekOfYear", weekOfYear);
    defineBound(in, "НачМесяца", "BegOfMonth", monthStart);
    defineBound(in, "КонМесяца", "EndOfMonth", monthEnd);
    defineBound(in, "НачКвартала", "BegOfQuart", quarterStart);
    defineBound(in, "КонКвартала", "EndOfQuart", quarterEnd);
    defineBound(in, "НачГода", "BegOfYear", yearStart);
    defineBound(in, "КонГода", "EndOfYear", yearEnd);
    defineBound(in, "НачНедели", "BegOfWeek", weekStart);
    defineBound(in, "КонНедели", "EndOfWeek", weekEnd);
    defineFunction(in, "ПериодСтр", "PeriodStr", 2, 2, [](Interpreter&, Args a) {
        return str(periodText(dateArg(a, 0), dateArg(a, 1)));
    });
}

} // namespace bsl
