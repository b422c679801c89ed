#include "bsl/core/value_rules.h"

#include "bsl/core/conversions.h"
#include "bsl/core/errors.h"
#include "bsl/core/number_text.h"
#include "bsl/core/object.h"

namespace bsl {
namespace {

// The language's own rules, as conversions.h has them.
class Rules8 final : public ValueRules {
public:
    Str presentation(const Value& v) const override { return bsl::presentation(v); }
    Decimal toNumber(const Value& v) const override { return bsl::toNumber(v); }
    bool condition(const Value& v) const override { return conditionValue(v); }
    Value truth(bool b) const override { return Value::boolean(b); }
    Value add(const Value& a, const Value& b) const override { return bsl::add(a, b); }
    Value subtract(const Value& a, const Value& b) const override { return bsl::subtract(a, b); }
};

constexpr int64_t kDay = 86400;

// 7.7 dates are days: the time of day stays out of the arithmetic.
int64_t dayNumber(DateTime d) {
    return d.seconds() / kDay;
}

Value shiftDays(DateTime d, const Decimal& days, bool forward) {
    auto whole = days.truncate().toInt64();
    if (!whole || *whole > DateTime::kMaxSeconds / kDay || *whole < -DateTime::kMaxSeconds / kDay)
        raise("Недопустимое значение даты");
    int64_t s = dayNumber(d) * kDay + (forward ? *whole : -*whole) * kDay;
    if (s < 0 || s > DateTime::kMaxSeconds) raise("Недопустимое значение даты");
    return Value::date(DateTime(s));
}

class Rules77 final : public ValueRules {
public:
    Str presentation(const Value& v) const override {
        switch (v.kind()) {
        case Value::Kind::Number:
            return numberText77(v.asNumber());
        case Value::Kind::Date:
            return dateText77(v.asDate());
        case Value::Kind::Boolean: // only from a shared built-in; 7.7 has no Булево
            return v.asBoolean() ? U"1" : U"0";
        default:
            return bsl::presentation(v);
        }
    }

    Decimal toNumber(const Value& v) const override {
        switch (v.kind()) {
        case Value::Kind::Number:
            return v.asNumber();
        case Value::Kind::String:
            return textToNumber77(v.asString());
        case Value::Kind::Boolean:
            return Decimal(v.asBoolean() ? 1 : 0);
        case Value::Kind::Date:
            return Decimal(v.asDate().isEmpty() ? 0 : dayNumber(v.asDate()));
        default:
            return Decimal(0);
        }
    }

    bool condition(const Value& v) const override {
        switch (v.kind()) {
        case Value::Kind::Boolean:
            return v.asBoolean();
        case Value::Kind::Number:
            return !v.asNumber().isZero();
        case Value::Kind::String:
            return !textToNumber77(v.asString()).isZero();
        case Value::Kind::Date:
            return !v.asDate().isEmpty();
        case Value::Kind::Undefined:
        case Value::Kind::Null:
            return false;
        default:
            return true;
        }
    }

    Value truth(bool b) const override { return Value::number(b ? 1 : 0); }

    Value add(const Value& a, const Value& b) const override {
        switch (a.kind()) {
        case Value::Kind::String:
            return Value::string(a.asString() + presentation(b));
        case Value::Kind::Date:
            return shiftDays(a.asDate(), toNumber(b), true);
        default:
            return Value::number(toNumber(a) + toNumber(b));
        }
    }

    Value subtract(const Value& a, const Value& b) const override {
        if (a.isDate()) {
            if (b.isDate()) return Value::number(dayNumber(a.asDate()) - dayNumber(b.asDate()));
            return shiftDays(a.asDate(), toNumber(b), false);
        }
        return Value::number(toNumber(a) - toNumber(b));
    }
};

Str twoDigits(int n) {
    return Str(1, static_cast<char32_t>(U'0' + n / 10)) + static_cast<char32_t>(U'0' + n % 10);
}

} // namespace

const ValueRules& valueRules(Dialect d) {
    static const Rules8 v8;
    static const Rules77 v77;
    if (d == Dialect::V77) return v77;
    return v8;
}

Str numberText77(const Decimal& d) {
    NumberStyle style;
    style.decimalSeparator = U".";
    style.grouping = false;
    return formatNumber(d, style);
}

Str dateText77(DateTime d) {
    if (d.isEmpty()) return U"  .  .    ";
    CivilTime t = d.civil();
    Str year = fromUtf8(std::to_string(t.year));
    while (year.size() < 4)
        year.insert(0, 1, U'0');
    return twoDigits(t.day) + U"." + twoDigits(t.month) + U"." + year;
}

Decimal textToNumber77(StrView text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::string ascii;
    if (i < text.size() && (text[i] == U'-' || text[i] == U'+')) {
        if (text[i] == U'-') ascii += '-';
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ascii += static_cast<char>(text[i++]);
        ++digits;
    }
    if (i + 1 < text.size() && (text[i] == U'.' || text[i] == U',') && isDigit(text[i + 1])) {
        ascii += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ascii += static_cast<char>(text[i++]);
            ++digits;
        }
    }
    if (digits == 0) return Decimal(0);
    if (auto d = Decimal::parse(ascii)) return *d;
    return Decimal(0);
}

} // namespace bsl
