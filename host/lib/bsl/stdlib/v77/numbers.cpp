// Окр with the 7.7 method argument, Лог and Лог10.
#include <cmath>
#include <cstdio>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/v77/configuration_defaults.h"

namespace bsl {
namespace {

// A double as an exact decimal of 15 significant digits (what the platform's
// double arithmetic can vouch for).
Decimal fromDouble(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", d);
    double rounded = std::strtod(buf, nullptr);
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    int fraction = std::max(0, 14 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", fraction, rounded);
    auto parsed = Decimal::parse(buf);
    return parsed ? parsed->round(fraction) : Decimal();
}

Value logarithm(Args a, double (*fn)(double)) {
    Decimal x = numArg(a, 0);
    if (x.isZero() || x.isNegative()) return num(0); // as the platform answers
    return Value::number(fromDouble(fn(x.toDouble())));
}

} // namespace

void v77::registerNumbers(Interpreter& in) {
    // Окр(Число, Разрядов, Способ): Способ 0 rounds 1.5 to 1, 1 to 2; without
    // it the configuration's rounding decides.
    defineFunction(in, "Окр", "Round", 1, 3, [](Interpreter& i, Args a) {
        int64_t digits = given(a, 1) ? intArg(a, 1) : 0;
        if (digits > 1000 || digits < -1000) raise("Недопустимое значение параметра номер '2'");
        RoundMode mode = RoundMode::HalfUp;
        if (given(a, 2)) {
            mode = intArg(a, 2) == 0 ? RoundMode::HalfDown : RoundMode::HalfUp;
        } else if (auto* defaults = i.services().find<ConfigurationDefaults>()) {
            mode = defaults->rounding;
        }
        return Value::number(numArg(a, 0).round(static_cast<int>(digits), mode));
    });
    defineFunction(in, "Лог", "Ln", 1, 1, [](Interpreter&, Args a) {
        return logarithm(a, [](double x) { return std::log(x); });
    });
    defineFunction(in, "Лог10", "Log10", 1, 1, [](Interpreter&, Args a) {
        return logarithm(a, [](double x) { return std::log10(x); });
    });
}

} // namespace bsl
