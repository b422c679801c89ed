// String functions both dialects have under the same names and with the same
// behaviour (7.7 counts positions from 1 like 8.x does).
#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"

namespace bsl {
namespace {

size_t count(Args a, size_t i) {
    int64_t n = intArg(a, i);
    return n < 0 ? 0 : static_cast<size_t>(n);
}

} // namespace

void shared::registerStrings(Interpreter& in) {
    defineFunction(in, "СтрДлина", "StrLen", 1, 1, [](Interpreter& i, Args a) {
        return num(static_cast<int64_t>(textArg(i, a, 0).size()));
    });
    defineFunction(in, "СокрЛ", "TrimL", 1, 1,
                   [](Interpreter& i, Args a) { return str(trimLeft(textArg(i, a, 0))); });
    defineFunction(in, "СокрП", "TrimR", 1, 1,
                   [](Interpreter& i, Args a) { return str(trimRight(textArg(i, a, 0))); });
    defineFunction(in, "СокрЛП", "TrimAll", 1, 1,
                   [](Interpreter& i, Args a) { return str(trimBoth(textArg(i, a, 0))); });
    defineFunction(in, "Лев", "Left", 2, 2, [](Interpreter& i, Args a) {
        Str s = textArg(i, a, 0);
        return str(s.substr(0, std::min(count(a, 1), s.size())));
    });
    defineFunction(in, "Прав", "Right", 2, 2, [](Interpreter& i, Args a) {
        Str s = textArg(i, a, 0);
        return str(s.substr(s.size() - std::min(count(a, 1), s.size())));
    });
    defineFunction(in, "Сред", "Mid", 2, 3, [](Interpreter& i, Args a) {
        Str s = textArg(i, a, 0);
        int64_t start = intArg(a, 1);
        if (start < 1) start = 1;
        if (static_cast<size_t>(start) > s.size()) return str(Str());
        size_t from = static_cast<size_t>(start - 1);
        return str(s.substr(from, given(a, 2) ? count(a, 2) : Str::npos));
    });
    defineFunction(in, "Найти", "Find", 2, 2, [](Interpreter& i, Args a) {
        size_t pos = textArg(i, a, 0).find(textArg(i, a, 1));
        return num(pos == Str::npos ? 0 : static_cast<int64_t>(pos) + 1);
    });
    defineFunction(in, "СтрЗаменить", "StrReplace", 3, 3, [](Interpreter& i, Args a) {
        return str(replaceAll(i, textArg(i, a, 0), textArg(i, a, 1), textArg(i, a, 2)));
    });
    defineFunction(in, "ВРег", "Upper", 1, 1,
                   [](Interpreter& i, Args a) { return str(upper(textArg(i, a, 0))); });
    defineFunction(in, "НРег", "Lower", 1, 1,
                   [](Interpreter& i, Args a) { return str(lower(textArg(i, a, 0))); });
    defineFunction(in, "СтрПолучитьСтроку", "StrGetLine", 2, 2, [](Interpreter& i, Args a) {
        std::vector<Str> lines = splitLines(textArg(i, a, 0));
        int64_t n = intArg(a, 1);
        if (n < 1 || static_cast<size_t>(n) > lines.size()) return str(Str());
        return str(lines[static_cast<size_t>(n - 1)]);
    });
    defineFunction(in, "СтрЧислоВхождений", "StrOccurrenceCount", 2, 2, [](Interpreter& i, Args a) {
        return num(countOccurrences(textArg(i, a, 0), textArg(i, a, 1)));
    });
}

} // namespace bsl
