// String functions and text constants only 7.7 has (or has with 7.7 results:
// 1/0 instead of Булево, ANSI character codes).
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/v77/ansi_codes.h"

namespace bsl {
namespace {

void defineConstant(Interpreter& in, const char* ru, const char* en, Str text) {
    Value v = Value::string(std::move(text));
    in.globals().addProperty(GlobalProperty{u(ru), u(en), [v](Interpreter&) { return v; }});
}

} // namespace

void v77::registerStrings(Interpreter& in) {
    defineFunction(in, "ПустаяСтрока", "IsBlankString", 1, 1, [](Interpreter& i, Args a) {
        return num(isBlankText(textArg(i, a, 0)) ? 1 : 0);
    });
    defineFunction(in, "СтрКоличествоСтрок", "StrLineCount", 1, 1, [](Interpreter& i, Args a) {
        return num(static_cast<int64_t>(splitLines(textArg(i, a, 0)).size()));
    });
    // Assumption (docs/host.md, "7.7 built-ins"): codes are those of the
    // ANSI code page 1251; a character it lacks gives the code of '?'.
    defineFunction(in, "КодСимв", "Asc", 1, 1, [](Interpreter& i, Args a) {
        Str s = textArg(i, a, 0);
        if (s.empty()) return num(0);
        auto code = ansiCode(s[0]);
        return num(code ? *code : '?');
    });
    defineFunction(in, "Симв", "Chr", 1, 1, [](Interpreter&, Args a) {
        auto c = ansiChar(static_cast<int>(std::clamp<int64_t>(intArg(a, 0), -1, 256)));
        return str(c ? Str(1, *c) : Str());
    });
    // Assumption (docs/host.md): the line separator is CR LF, as the 7.7
    // texts and files have it.
    defineConstant(in, "РазделительСтрок", "LineBreak", U"\r\n");
    defineConstant(in, "РазделительСтраниц", "PageBreak", U"\f");
    defineConstant(in, "СимволТабуляции", "TabSymbol", U"\t");
}

} // namespace bsl
