#include "bsl/core/conversions.h"

#include <stdexcept>

#include "bsl/core/errors.h"
#include "bsl/core/number_text.h"
#include "bsl/core/object.h"

namespace bsl {
namespace {

[[noreturn]] void notANumber() {
    raise("Преобразование значения к типу Число не может быть выполнено");
}

Value shiftDate(DateTime d, const Decimal& seconds, bool forward) {
    auto whole = seconds.truncate().toInt64();
    if (!whole) raise("Недопустимое значение даты");
    int64_t s = forward ? d.seconds() + *whole : d.seconds() - *whole;
    if (s < 0 || s > DateTime::kMaxSeconds) raise("Недопустимое значение даты");
    return Value::date(DateTime(s));
}

Str twoDigits(int n) {
    Str s;
    s += static_cast<char32_t>(U'0' + n / 10);
    s += static_cast<char32_t>(U'0' + n % 10);
    return s;
}

} // namespace

Str datePresentation(DateTime d) {
    if (d.isEmpty()) return Str();
    CivilTime t = d.civil();
    Str year = fromUtf8(std::to_string(t.year));
    while (year.size() < 4)
        year.insert(0, 1, U'0');
    return twoDigits(t.day) + U"." + twoDigits(t.month) + U"." + year + U" " +
           fromUtf8(std::to_string(t.hour)) + U":" + twoDigits(t.minute) + U":" +
           twoDigits(t.second);
}

Str presentation(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
        return Str();
    case Value::Kind::Boolean:
        return v.asBoolean() ? U"Да" : U"Нет";
    case Value::Kind::Number:
        return numberPresentation(v.asNumber());
    case Value::Kind::String:
        return v.asString();
    case Value::Kind::Date:
        return datePresentation(v.asDate());
    case Value::Kind::Type:
        return v.asType().nameRu;
    case Value::Kind::Object:
        return v.asObject()->presentation();
    }
    return Str();
}

Decimal toNumber(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Number:
        return v.asNumber();
    case Value::Kind::Boolean:
        return Decimal(v.asBoolean() ? 1 : 0);
    case Value::Kind::String:
        if (auto d = parseNumberText(v.asString())) return *d;
        notANumber();
    default:
        notANumber();
    }
}

bool toBoolean(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Boolean:
        return v.asBoolean();
    case Value::Kind::Number:
        return !v.asNumber().isZero();
    case Value::Kind::String: {
        Str s = foldName(v.asString());
        if (s == U"ДА" || s == U"ИСТИНА" || s == U"TRUE" || s == U"YES") return true;
        if (s == U"НЕТ" || s == U"ЛОЖЬ" || s == U"FALSE" || s == U"NO") return false;
        break;
    }
    default:
        break;
    }
    raise("Преобразование значения к типу Булево не может быть выполнено");
}

bool conditionValue(const Value& v) {
    if (v.isBoolean()) return v.asBoolean();
    if (v.isNumber()) return !v.asNumber().isZero();
    raise("Преобразование значения к типу Булево не может быть выполнено");
}

DateTime toDate(const Value& v) {
    if (v.isDate()) return v.asDate();
    if (v.isString()) {
        // "ГГГГММДД" or "ГГГГММДДччммсс", digits only
        const Str& s = v.asString();
        if (s.size() == 8 || s.size() == 14) {
            int f[6] = {0, 0, 0, 0, 0, 0};
            bool ok = true;
            auto num = [&](size_t from, size_t len) {
                int n = 0;
                for (size_t i = from; i < from + len; ++i) {
                    if (!isDigit(s[i])) ok = false;
                    n = n * 10 + static_cast<int>(s[i] - U'0');
                }
                return n;
            };
            f[0] = num(0, 4);
            f[1] = num(4, 2);
            f[2] = num(6, 2);
            if (s.size() == 14) {
                f[3] = num(8, 2);
                f[4] = num(10, 2);
                f[5] = num(12, 2);
            }
            if (ok && f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0 && f[4] == 0 && f[5] == 0)
                return DateTime();
            if (ok) {
                if (auto d = DateTime::fromCivil({f[0], f[1], f[2], f[3], f[4], f[5]})) return *d;
            }
        }
    }
    raise("Преобразование значения к типу Дата не может быть выполнено");
}

bool valuesEqual(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
        return true;
    case Value::Kind::Boolean:
        return a.asBoolean() == b.asBoolean();
    case Value::Kind::Number:
        return a.asNumber() == b.asNumber();
    case Value::Kind::String:
        return a.asString() == b.asString();
    case Value::Kind::Date:
        return a.asDate() == b.asDate();
    case Value::Kind::Type:
        return &a.asType() == &b.asType();
    case Value::Kind::Object:
        return a.asObject() == b.asObject() || a.asObject()->sameAs(*b.asObject());
    }
    return false;
}

int compareValues(const Value& a, const Value& b) {
    if (a.kind() == b.kind()) {
        switch (a.kind()) {
        case Value::Kind::Boolean:
            return int(a.asBoolean()) - int(b.asBoolean());
        case Value::Kind::Number:
            return a.asNumber().compare(b.asNumber());
        case Value::Kind::String: {
            int c = a.asString().compare(b.asString());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case Value::Kind::Date: {
            auto x = a.asDate().seconds(), y = b.asDate().seconds();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default:
            break;
        }
    }
    raise("Операция сравнения на больше-меньше допустима только для значений совпадающих "
          "примитивных типов (Булево, Число, Строка, Дата)");
}

size_t hashValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Undefined:
        return 1;
    case Value::Kind::Null:
        return 2;
    case Value::Kind::Boolean:
        return v.asBoolean() ? 3 : 4;
    case Value::Kind::Number:
        return v.asNumber().hash();
    case Value::Kind::String:
        return std::hash<Str>()(v.asString());
    case Value::Kind::Date:
        return std::hash<int64_t>()(v.asDate().seconds()) ^ 0x5a5a;
    case Value::Kind::Type:
        return std::hash<const void*>()(&v.asType());
    case Value::Kind::Object:
        return v.asObject()->identityHash();
    }
    return 0;
}

Value add(const Value& a, const Value& b) {
    switch (a.kind()) {
    case Value::Kind::Number:
        return Value::number(a.asNumber() + toNumber(b));
    case Value::Kind::String: {
        if (b.isString()) return Value::string(a.asString() + b.asString());
        return Value::string(a.asString() + presentation(b));
    }
    case Value::Kind::Date:
        if (b.isNumber()) return shiftDate(a.asDate(), b.asNumber(), true);
        notANumber();
    default:
        notANumber();
    }
}

Value subtract(const Value& a, const Value& b) {
    if (a.isDate()) {
        if (b.isDate()) return Value::number(a.asDate().seconds() - b.asDate().seconds());
        return shiftDate(a.asDate(), toNumber(b), false);
    }
    return Value::number(toNumber(a) - toNumber(b));
}

Value multiply(const Value& a, const Value& b) {
    return Value::number(toNumber(a) * toNumber(b));
}

Value divide(const Value& a, const Value& b) {
    Decimal x = toNumber(a), y = toNumber(b);
    if (y.isZero()) raise("Деление на 0");
    return Value::number(x.divide(y));
}

Value modulo(const Value& a, const Value& b) {
    Decimal x = toNumber(a), y = toNumber(b);
    if (y.isZero()) raise("Деление на 0");
    return Value::number(x.remainder(y));
}

Value negate(const Value& a) {
    return Value::number(-toNumber(a));
}

bool isFilled(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
        return false;
    case Value::Kind::Boolean:
        return true;
    case Value::Kind::Number:
        return !v.asNumber().isZero();
    case Value::Kind::String: {
        for (char32_t c : v.asString())
            if (!isBlank(c)) return true;
        return false;
    }
    case Value::Kind::Date:
        return !v.asDate().isEmpty();
    case Value::Kind::Type:
        return true;
    case Value::Kind::Object:
        return v.asObject()->isFilled();
    }
    return false;
}

} // namespace bsl
