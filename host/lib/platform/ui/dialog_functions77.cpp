// The 7.7 dialogs as global functions: the same dialogs as 8.x's, with 7.7's
// names, arguments and results (1/0 instead of booleans, button names or
// codes instead of an enumeration).
#include <array>

#include "bsl/stdlib/args.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/registration_parts.h"
#include "platform/ui/transcript.h"

namespace bsl::ui {
namespace {

Str trimmed(const Str& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

Value one(bool yes) {
    return Value::number(Decimal(yes ? 1 : 0));
}

int timeoutOf(Args a, size_t i) {
    if (!given(a, i)) return 0;
    int64_t t = intArg(a, i);
    return t < 0 ? 0 : static_cast<int>(std::min<int64_t>(t, 1 << 30));
}

// A question's buttons: a string mode names them joined by "+" ("Да+Нет")
// and the answer is the name pressed; a numeric mode 0..5 is the system's
// button set and the answer its code.
struct QuestionMode {
    std::vector<Str> buttons;
    std::vector<Value> results;
};

QuestionMode numericMode(int64_t mode) {
    struct Button {
        const char32_t* caption;
        int code;
    };
    static const std::array<std::vector<Button>, 6> sets = {{
        {{U"ОК", 1}},
        {{U"ОК", 1}, {U"Отмена", 2}},
        {{U"Прервать", 3}, {U"Повтор", 4}, {U"Пропустить", 5}},
        {{U"Да", 6}, {U"Нет", 7}, {U"Отмена", 2}},
        {{U"Да", 6}, {U"Нет", 7}},
        {{U"Повтор", 4}, {U"Отмена", 2}},
    }};
    if (mode < 0 || mode >= static_cast<int64_t>(sets.size()))
        raise("Недопустимое значение параметра номер '2'");
    QuestionMode m;
    for (const Button& b : sets[static_cast<size_t>(mode)]) {
        m.buttons.emplace_back(b.caption);
        m.results.push_back(Value::number(Decimal(b.code)));
    }
    return m;
}

QuestionMode stringMode(const Str& text) {
    static const std::array<const char32_t*, 7> known = {
        U"ОК", U"Отмена", U"Да", U"Нет", U"Прервать", U"Повтор", U"Пропустить"};
    QuestionMode m;
    size_t start = 0;
    while (start <= text.size()) {
        size_t plus = text.find(U'+', start);
        Str name = trimmed(text.substr(start, plus == Str::npos ? Str::npos : plus - start));
        const char32_t* found = nullptr;
        for (const char32_t* k : known)
            if (sameName(name, k)) found = k;
        if (!found) raise("Недопустимое значение параметра номер '2'");
        m.buttons.emplace_back(found);
        m.results.push_back(Value::string(found));
        if (plus == Str::npos) break;
        start = plus + 1;
    }
    return m;
}

Value question(Interpreter& in, Args a) {
    bool byName = a[1].isString();
    QuestionMode m = byName ? stringMode(a[1].asString()) : numericMode(intArg(a, 1));
    int timeout = timeoutOf(a, 2);
    auto pressed = Dialogs(in).question(U"Вопрос", strArg(a, 0), m.buttons, std::nullopt, timeout,
                                        std::nullopt);
    if (pressed) return m.results[*pressed];
    return byName ? Value::string(U"Таймаут") : Value::number(Decimal(-1));
}

Str textOf(const Value& v) {
    return v.isUndefined() ? Str() : presentation(v);
}

int intOr0(Args a, size_t i) {
    return given(a, i) ? static_cast<int>(intArg(a, i)) : 0;
}

} // namespace

void registerDialogFunctions77(Interpreter& in) {
    // Сообщить(Текст, Маркер): the marker is the icon the message window
    // shows beside the line.
    defineProcedure(in, "Сообщить", "Message", 1, 2, [](Interpreter& i, Args a) {
        Str text = textOf(a[0]);
        std::optional<Str> marker;
        if (given(a, 1)) marker = strArg(a, 1);
        if (i.services().find<Transcript>())
            Dialogs(i).message(text, marker);
        else
            i.message(text);
    });
    defineProcedure(in, "Предупреждение", "DoMessageBox", 1, 2, [](Interpreter& i, Args a) {
        Dialogs(i).warning(U"Предупреждение", textOf(a[0]), timeoutOf(a, 1), std::nullopt);
    });
    defineFunction(in, "Вопрос", "DoQueryBox", 2, 3, question);
    defineProcedure(in, "Состояние", "Status", 0, 1, [](Interpreter& i, Args a) {
        Dialogs(i).state(given(a, 0) ? textOf(a[0]) : Str());
    });
    // ВвестиСтроку(Стр, Подсказка, Длина, Многострочность, Таймаут) and its
    // kin write what was entered into their first argument and answer 1,
    // or 0 when the person cancelled.
    defineFunction(
        in, "ВвестиСтроку", "InputString", 1, 5,
        [](Interpreter& i, Args a) {
            auto s = Dialogs(i).inputString(U"ВвестиСтроку", strArg(a, 1), textOf(a[0]),
                                            intOr0(a, 2), given(a, 3) && intArg(a, 3) != 0);
            if (s) a[0] = Value::string(*s);
            return one(s.has_value());
        },
        1u);
    defineFunction(
        in, "ВвестиЧисло", "InputNumber", 1, 5,
        [](Interpreter& i, Args a) {
            Decimal initial = a[0].isNumber() ? a[0].asNumber() : Decimal(0);
            auto n = Dialogs(i).inputNumber(U"ВвестиЧисло", strArg(a, 1), initial, intOr0(a, 2),
                                            intOr0(a, 3));
            if (n) a[0] = Value::number(*n);
            return one(n.has_value());
        },
        1u);
    defineFunction(
        in, "ВвестиДату", "InputDate", 1, 3,
        [](Interpreter& i, Args a) {
            DateTime initial = a[0].isDate() ? a[0].asDate() : DateTime();
            auto d = Dialogs(i).inputDate(U"ВвестиДату", strArg(a, 1), initial, DateParts::Date);
            if (d) a[0] = Value::date(*d);
            return one(d.has_value());
        },
        1u);
    // ВвестиПериод(Начало, Конец, Подсказка): both ends written back.
    defineFunction(
        in, "ВвестиПериод", "InputPeriod", 2, 3,
        [](Interpreter& i, Args a) {
            DateTime begin = a[0].isDate() ? a[0].asDate() : DateTime();
            DateTime end = a[1].isDate() ? a[1].asDate() : DateTime();
            auto p = Dialogs(i).period(U"ВвестиПериод", begin, end);
            if (p) {
                a[0] = Value::date(p->begin);
                a[1] = Value::date(p->end);
            }
            return one(p.has_value());
        },
        3u);
}

} // namespace bsl::ui
