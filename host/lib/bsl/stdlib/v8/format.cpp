// Формат: numbers, dates and booleans by a format string such as "ЧДЦ=2; ЧГ=0".
#include "bsl/core/number_text.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

const char* const kMonthsNominative[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                         "Май",      "Июнь",    "Июль",   "Август",
                                         "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kMonthsGenitive[] = {"января",   "февраля", "марта",  "апреля",
                                       "мая",      "июня",    "июля",   "августа",
                                       "сентября", "октября", "ноября", "декабря"};
const char* const kWeekDays[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                 "Пятница",     "Суббота", "Воскресенье"};

// Key=Value pairs; values may be quoted with ' or ".
std::unordered_map<Str, Str> parseFormat(const Str& f) {
    std::unordered_map<Str, Str> out;
    size_t i = 0;
    while (i < f.size()) {
        while (i < f.size() && (isBlank(f[i]) || f[i] == U';'))
            ++i;
        size_t keyStart = i;
        while (i < f.size() && f[i] != U'=' && f[i] != U';')
            ++i;
        Str key = f.substr(keyStart, i - keyStart);
        while (!key.empty() && isBlank(key.back()))
            key.pop_back();
        Str value;
        if (i < f.size() && f[i] == U'=') {
            ++i;
            while (i < f.size() && isBlank(f[i]))
                ++i;
            if (i < f.size() && (f[i] == U'\'' || f[i] == U'"')) {
                char32_t q = f[i++];
                while (i < f.size() && f[i] != q)
                    value += f[i++];
                if (i < f.size()) ++i;
            } else {
                while (i < f.size() && f[i] != U';')
                    value += f[i++];
                while (!value.empty() && isBlank(value.back()))
                    value.pop_back();
            }
        }
        if (!key.empty()) out[foldName(key)] = value;
    }
    return out;
}

const Str* option(const std::unordered_map<Str, Str>& o, const char* ru, const char* en) {
    auto it = o.find(foldName(u(ru)));
    if (it != o.end()) return &it->second;
    it = o.find(foldName(u(en)));
    return it != o.end() ? &it->second : nullptr;
}

int optionInt(const Str& v) {
    auto d = parseNumberText(v);
    auto n = d ? d->truncate().toInt64() : std::nullopt;
    return n ? static_cast<int>(*n) : 0;
}

Str pad(int n, size_t width) {
    Str s = fromUtf8(std::to_string(n));
    while (s.size() < width)
        s.insert(0, 1, U'0');
    return s;
}

// ДФ patterns: yyyy yy MMMM MMM MM M dd d dddd ddd HH H hh h mm m ss s, in
// Latin or Russian letters; text in quotes is copied.
Str formatDatePattern(DateTime d, const Str& pattern) {
    CivilTime t = d.civil();
    bool hasDay = pattern.find(U'd') != Str::npos || pattern.find(U'д') != Str::npos;
    Str out;
    size_t i = 0;
    while (i < pattern.size()) {
        char32_t c = pattern[i];
        if (c == U'\'' || c == U'"') {
            ++i;
            while (i < pattern.size() && pattern[i] != c)
                out += pattern[i++];
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case U'y':
        case U'г':
            out += run >= 3   ? pad(t.year, 4)
                   : run == 2 ? pad(t.year % 100, 2)
                              : fromUtf8(std::to_string(t.year % 100));
            break;
        case U'M':
        case U'М':
            if (run >= 4)
                out += u(hasDay ? kMonthsGenitive[t.month - 1] : kMonthsNominative[t.month - 1]);
            else if (run == 3)
                out += lower(u(kMonthsNominative[t.month - 1]).substr(0, 3));
            else
                out += pad(t.month, run);
            break;
        case U'd':
        case U'д':
            if (run >= 4)
                out += u(kWeekDays[d.weekDay() - 1]);
            else if (run == 3)
                out += lower(u(kWeekDays[d.weekDay() - 1]).substr(0, 2));
            else
                out += pad(t.day, run);
            break;
        case U'H':
        case U'Ч':
            out += pad(t.hour, std::min<size_t>(run, 2));
            break;
        case U'h':
        case U'ч': {
            int h = t.hour % 12;
            out += pad(h == 0 ? 12 : h, std::min<size_t>(run, 2));
            break;
        }
        case U'm':
        case U'м':
            out += pad(t.minute, std::min<size_t>(run, 2));
            break;
        case U'с':
        case U's':
            out += pad(t.second, std::min<size_t>(run, 2));
            break;
        default:
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

Str formatDate(DateTime d, const std::unordered_map<Str, Str>& o) {
    if (d.isEmpty()) {
        const Str* empty = option(o, "ДП", "DE");
        return empty ? *empty : Str();
    }
    if (const Str* df = option(o, "ДФ", "DF")) return formatDatePattern(d, *df);
    Str dlf;
    if (const Str* v = option(o, "ДЛФ", "DLF")) dlf = foldName(*v);
    if (dlf == U"D" || dlf == U"Д") return formatDatePattern(d, U"dd.MM.yyyy");
    if (dlf == U"DD" || dlf == U"ДД") return formatDatePattern(d, U"d MMMM yyyy 'г.'");
    if (dlf == U"T" || dlf == U"В") return formatDatePattern(d, U"H:mm:ss");
    if (dlf == U"DDT" || dlf == U"ДДВ") return formatDatePattern(d, U"d MMMM yyyy 'г.' H:mm:ss");
    return formatDatePattern(d, U"dd.MM.yyyy H:mm:ss");
}

Str formatNumberValue(const Decimal& n, const std::unordered_map<Str, Str>& o) {
    if (n.isZero()) {
        // zero shows as empty text unless ЧН says otherwise
        const Str* zero = option(o, "ЧН", "NZ");
        return zero ? *zero : Str();
    }
    NumberStyle style;
    if (const Str* v = option(o, "ЧЦ", "ND")) style.totalDigits = optionInt(*v);
    if (const Str* v = option(o, "ЧДЦ", "NFD")) style.fractionDigits = optionInt(*v);
    if (const Str* v = option(o, "ЧРД", "NDS")) style.decimalSeparator = *v;
    if (const Str* v = option(o, "ЧРГ", "NGS")) style.groupSeparator = *v;
    if (const Str* v = option(o, "ЧГ", "NG")) style.grouping = !v->empty() && optionInt(*v) != 0;
    if (option(o, "ЧВН", "NLZ")) style.leadingZeros = true;
    return formatNumber(n, style);
}

} // namespace

Str formatValue(const Value& v, const Str& format) {
    auto o = parseFormat(format);
    switch (v.kind()) {
    case Value::Kind::Number:
        return formatNumberValue(v.asNumber(), o);
    case Value::Kind::Date:
        return formatDate(v.asDate(), o);
    case Value::Kind::Boolean: {
        const Str* text = v.asBoolean() ? option(o, "БИ", "BT") : option(o, "БЛ", "BF");
        return text ? *text : presentation(v);
    }
    default:
        return presentation(v);
    }
}

void v8::registerFormat(Interpreter& in) {
    defineFunction(in, "Формат", "Format", 1, 2,
                   [](Interpreter&, Args a) { return str(formatValue(a[0], strArg(a, 1))); });
}

} // namespace bsl
