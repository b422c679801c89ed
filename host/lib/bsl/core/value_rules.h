// How values present, convert and combine in each dialect: the one seam
// between the 8.x value semantics and 7.7's (no Булево type, numbers shown
// with a point, date arithmetic in days). The interpreter picks the rules of
// its dialect once (Interpreter::values()); the executing nodes and the
// dialect's library go through them.
#pragma once

#include "bsl/core/generation.h"
#include "bsl/core/value.h"

namespace bsl {

class ValueRules {
public:
    virtual ~ValueRules() = default;

    // Строка(v), also Строка + v and what Сообщить shows.
    virtual Str presentation(const Value& v) const = 0;
    // Число(v), also Число + v.
    virtual Decimal toNumber(const Value& v) const = 0;
    // Если v Тогда ...
    virtual bool condition(const Value& v) const = 0;
    // A comparison or И/ИЛИ/НЕ used as a value: Булево in 8.x, 1 or 0 in 7.7.
    virtual Value truth(bool b) const = 0;
    virtual Value add(const Value& a, const Value& b) const = 0;
    virtual Value subtract(const Value& a, const Value& b) const = 0;
};

const ValueRules& valueRules(Dialect d);

// The 7.7 text of a number: a point, no grouping, no trailing zeros ("-12.5").
Str numberText77(const Decimal& d);
// The 7.7 text of a date: "ДД.ММ.ГГГГ"; the empty date is "  .  .    ".
Str dateText77(DateTime d);
// 7.7's reading of a text as a number: blanks, a sign, digits and a '.' or
// ',' fraction at the start; whatever follows is ignored, no number is 0.
Decimal textToNumber77(StrView text);

} // namespace bsl
