// String functions only 8.x has (or has with 8.x results: Булево).
#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/system_enums.h"

namespace bsl {
namespace {

Str titleCase(StrView s) {
    Str r(s);
    bool wordStart = true;
    for (auto& c : r) {
        if (isLetter(c) || isDigit(c)) {
            c = wordStart ? toUpper(c) : toLower(c);
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return r;
}

} // namespace

void v8::registerStrings(Interpreter& in) {
    defineFunction(in, "СтрНайти", "StrFind", 2, 5, [](Interpreter&, Args a) {
        Str s = strArg(a, 0), sub = strArg(a, 1);
        bool fromEnd = given(a, 2) && isEnumValue(a[2], U"СКонца");
        int64_t occurrence = given(a, 4) ? intArg(a, 4) : 1;
        int64_t n = static_cast<int64_t>(s.size());
        int64_t start = given(a, 3) ? intArg(a, 3) : (fromEnd ? n : 1);
        if (start < 1 || start > std::max<int64_t>(n, 1) || occurrence < 1)
            raise("Недопустимое значение параметра номер '4'");
        if (sub.empty()) return num(start);
        int64_t found = 0;
        if (!fromEnd) {
            size_t pos = static_cast<size_t>(start - 1);
            while ((pos = s.find(sub, pos)) != Str::npos) {
                if (++found == occurrence) return num(static_cast<int64_t>(pos) + 1);
                pos += 1;
            }
        } else {
            int64_t pos = start - static_cast<int64_t>(sub.size());
            while (pos >= 0) {
                size_t hit = s.rfind(sub, static_cast<size_t>(pos));
                if (hit == Str::npos) break;
                if (++found == occurrence) return num(static_cast<int64_t>(hit) + 1);
                pos = static_cast<int64_t>(hit) - 1;
            }
        }
        return num(0);
    });
    defineFunction(in, "ТРег", "Title", 1, 1,
                   [](Interpreter&, Args a) { return str(titleCase(strArg(a, 0))); });
    defineFunction(in, "Символ", "Char", 1, 1, [](Interpreter&, Args a) {
        int64_t code = intArg(a, 0);
        if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return str(Str());
        return str(Str(1, static_cast<char32_t>(code)));
    });
    defineFunction(in, "КодСимвола", "CharCode", 1, 2, [](Interpreter&, Args a) {
        Str s = strArg(a, 0);
        int64_t pos = given(a, 1) ? intArg(a, 1) : 1;
        if (pos < 1 || static_cast<size_t>(pos) > s.size()) return num(0);
        return num(static_cast<int64_t>(s[static_cast<size_t>(pos - 1)]));
    });
    defineFunction(in, "ПустаяСтрока", "IsBlankString", 1, 1,
                   [](Interpreter&, Args a) { return Value::boolean(isBlankText(strArg(a, 0))); });
    defineFunction(in, "СтрЧислоСтрок", "StrLineCount", 1, 1, [](Interpreter&, Args a) {
        return num(static_cast<int64_t>(splitLines(strArg(a, 0)).size()));
    });
    defineFunction(in, "СтрРазделить", "StrSplit", 2, 3, [](Interpreter&, Args a) {
        Str s = strArg(a, 0), separators = strArg(a, 1);
        bool keepEmpty = given(a, 2) ? toBoolean(a[2]) : true;
        std::vector<Value> parts;
        Str part;
        auto flush = [&] {
            if (keepEmpty || !part.empty()) parts.push_back(str(part));
            part.clear();
        };
        if (separators.empty()) {
            part = s;
            flush();
        } else {
            for (char32_t c : s) {
                if (separators.find(c) != Str::npos)
                    flush();
                else
                    part += c;
            }
            flush();
        }
        return makeArray(std::move(parts));
    });
    defineFunction(in, "СтрСоединить", "StrConcat", 1, 2, [](Interpreter& i, Args a) {
        Str sep = strArg(a, 1), out;
        bool first = true;
        for (const Value& v : arrayItems(a[0])) {
            if (!first) out += sep;
            Str piece = presentation(v);
            i.checkSize(out.size() + piece.size());
            out += piece;
            first = false;
        }
        return str(out);
    });
    defineFunction(in, "СтрШаблон", "StrTemplate", 1, 11, [](Interpreter&, Args a) {
        Str t = strArg(a, 0), out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != U'%' || i + 1 >= t.size()) {
                out += t[i];
                continue;
            }
            if (t[i + 1] == U'%') {
                out += U'%';
                ++i;
                continue;
            }
            if (!isDigit(t[i + 1])) {
                out += t[i];
                continue;
            }
            size_t n = t[i + 1] - U'0';
            size_t len = 1;
            if (n == 1 && i + 2 < t.size() && t[i + 2] == U'0') {
                n = 10;
                len = 2;
            }
            if (n == 0) {
                out += t[i];
                continue;
            }
            if (n < a.size()) out += presentation(a[n]);
            i += len;
        }
        return str(out);
    });
    defineFunction(in, "СтрНачинаетсяС", "StrStartsWith", 2, 2, [](Interpreter&, Args a) {
        Str s = strArg(a, 0), p = strArg(a, 1);
        if (p.empty()) raise("Недопустимое значение параметра номер '2'");
        return Value::boolean(s.compare(0, p.size(), p) == 0 && s.size() >= p.size());
    });
    defineFunction(in, "СтрЗаканчиваетсяС", "StrEndsWith", 2, 2, [](Interpreter&, Args a) {
        Str s = strArg(a, 0), p = strArg(a, 1);
        if (p.empty()) raise("Недопустимое значение параметра номер '2'");
        return Value::boolean(s.size() >= p.size() &&
                              s.compare(s.size() - p.size(), p.size(), p) == 0);
    });
    defineFunction(in, "СтрСравнить", "StrCompare", 2, 2, [](Interpreter&, Args a) {
        int c = lower(strArg(a, 0)).compare(lower(strArg(a, 1)));
        return num(c < 0 ? -1 : c > 0 ? 1 : 0);
    });
}

} // namespace bsl
