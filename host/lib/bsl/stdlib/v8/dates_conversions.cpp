// Conversions (Строка, Дата, Булево) and date functions of 8.x.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/calendar.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

Value dateValue(const CivilTime& t) {
    auto d = DateTime::fromCivil(t);
    if (!d) raise("Недопустимое значение даты");
    return Value::date(*d);
}

int part(const Decimal& d) {
    auto v = d.truncate().toInt64();
    if (!v || *v < -100000 || *v > 100000)
        raise("Преобразование значения к типу Дата не может быть выполнено");
    return static_cast<int>(*v);
}

using DatePart = int (*)(const CivilTime&);

void defineDatePart(Interpreter& in, const char* ru, const char* en, DatePart get) {
    defineFunction(in, ru, en, 1, 1,
                   [get](Interpreter&, Args a) { return num(get(dateArg(a, 0).civil())); });
}

void defineDateShift(Interpreter& in, const char* ru, const char* en,
                     CivilTime (*shift)(CivilTime)) {
    defineFunction(in, ru, en, 1, 1, [shift](Interpreter&, Args a) {
        return dateValue(shift(dateArg(a, 0).civil()));
    });
}

} // namespace

void v8::registerConversionsAndDates(Interpreter& in) {
    defineFunction(in, "Строка", "String", 1, 1,
                   [](Interpreter&, Args a) { return str(presentation(a[0])); });
    defineFunction(in, "Число", "Number", 1, 1,
                   [](Interpreter&, Args a) { return Value::number(toNumber(a[0])); });
    defineFunction(in, "Булево", "Boolean", 1, 1,
                   [](Interpreter&, Args a) { return Value::boolean(toBoolean(a[0])); });
    defineFunction(in, "Дата", "Date", 1, 6, [](Interpreter&, Args a) {
        if (a.size() == 1) return Value::date(toDate(a[0]));
        if (a.size() != 3 && a.size() != 6) raise("Недостаточно фактических параметров");
        int f[6] = {0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < a.size(); ++i) {
            if (!a[i].isNumber()) badArgument(i);
            f[i] = part(a[i].asNumber());
        }
        if (f[0] == 1 && f[1] == 1 && f[2] == 1 && f[3] == 0 && f[4] == 0 && f[5] == 0)
            return Value::date(DateTime());
        auto d = DateTime::fromCivil({f[0], f[1], f[2], f[3], f[4], f[5]});
        if (!d) raise("Преобразование значения к типу Дата не может быть выполнено");
        return Value::date(*d);
    });
    defineDatePart(in, "Год", "Year", [](const CivilTime& t) { return t.year; });
    defineDatePart(in, "Месяц", "Month", [](const CivilTime& t) { return t.month; });
    defineDatePart(in, "День", "Day", [](const CivilTime& t) { return t.day; });
    defineDatePart(in, "Час", "Hour", [](const CivilTime& t) { return t.hour; });
    defineDatePart(in, "Минута", "Minute", [](const CivilTime& t) { return t.minute; });
    defineDatePart(in, "Секунда", "Second", [](const CivilTime& t) { return t.second; });
    defineFunction(in, "ДеньНедели", "WeekDay", 1, 1,
                   [](Interpreter&, Args a) { return num(dateArg(a, 0).weekDay()); });
    defineFunction(in, "ДеньГода", "DayOfYear", 1, 1,
                   [](Interpreter&, Args a) { return num(dateArg(a, 0).dayOfYear()); });
    defineDateShift(in, "НачалоДня", "BegOfDay", [](CivilTime t) {
        t.hour = t.minute = t.second = 0;
        return t;
    });
    defineDateShift(in, "КонецДня", "EndOfDay", [](CivilTime t) {
        t.hour = 23;
        t.minute = t.second = 59;
        return t;
    });
    // Weeks begin on Monday.
    defineFunction(in, "НачалоНедели", "BegOfWeek", 1, 1,
                   [](Interpreter&, Args a) { return Value::date(weekStart(dateArg(a, 0))); });
    defineFunction(in, "КонецНедели", "EndOfWeek", 1, 1,
                   [](Interpreter&, Args a) { return Value::date(weekEnd(dateArg(a, 0))); });
    defineDateShift(in, "НачалоМесяца", "BegOfMonth", [](CivilTime t) {
        t.day = 1;
        t.hour = t.minute = t.second = 0;
        return t;
    });
    defineDateShift(in, "КонецМесяца", "EndOfMonth", [](CivilTime t) {
        t.day = daysInMonth(t.year, t.month);
        t.hour = 23;
        t.minute = t.second = 59;
        return t;
    });
    defineDateShift(in, "НачалоГода", "BegOfYear", [](CivilTime t) {
        t.month = t.day = 1;
        t.hour = t.minute = t.second = 0;
        return t;
    });
    defineDateShift(in, "КонецГода", "EndOfYear", [](CivilTime t) {
        t.month = 12;
        t.day = 31;
        t.hour = 23;
        t.minute = t.second = 59;
        return t;
    });
    defineFunction(in, "ТекущаяДата", "CurrentDate", 0, 0,
                   [](Interpreter& i, Args) { return Value::date(i.now()); });
}

} // namespace bsl
