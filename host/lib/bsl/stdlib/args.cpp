#include "bsl/stdlib/args.h"

namespace bsl {

void badArgument(size_t index) {
    raise(u("Несоответствие типов (параметр номер '") + fromUtf8(std::to_string(index + 1)) +
          U"')");
}

// The dialect's presentation (7.7: numbers with a point, its date text).
Str shownText(const Interpreter& in, const Value& v) {
    return in.values().presentation(v);
}

Decimal numArg(Args a, size_t i) {
    if (i >= a.size()) badArgument(i);
    if (a[i].isNumber()) return a[i].asNumber();
    if (a[i].isString() || a[i].isBoolean()) return toNumber(a[i]);
    badArgument(i);
}

int64_t intArg(Args a, size_t i) {
    auto v = numArg(a, i).truncate().toInt64();
    if (!v)
        raise(u("Недопустимое значение параметра номер '") + fromUtf8(std::to_string(i + 1)) +
              U"'");
    return *v;
}

DateTime dateArg(Args a, size_t i) {
    if (i >= a.size() || !a[i].isDate()) badArgument(i);
    return a[i].asDate();
}

void defineFunction(Interpreter& in, const char* ru, const char* en, int minArgs, int maxArgs,
                    std::function<Value(Interpreter&, Args)> fn, uint32_t outArgs) {
    in.globals().addFunction(
        GlobalFunction{u(ru), u(en), minArgs, maxArgs, true, outArgs, std::move(fn)});
}

void defineProcedure(Interpreter& in, const char* ru, const char* en, int minArgs, int maxArgs,
                     std::function<void(Interpreter&, Args)> fn) {
    in.globals().addFunction(GlobalFunction{u(ru), u(en), minArgs, maxArgs, false, 0,
                                            [fn = std::move(fn)](Interpreter& i, Args a) {
                                                fn(i, a);
                                                return Value();
                                            }});
}

} // namespace bsl
