// The language's conversion and comparison rules between values.
#pragma once

#include "bsl/core/value.h"

namespace bsl {

Str presentation(const Value& v);    // Строка(v), also String + v
Decimal toNumber(const Value& v);    // Число(v), also Number + v
bool toBoolean(const Value& v);      // Булево(v)
bool conditionValue(const Value& v); // Если v Тогда ...
DateTime toDate(const Value& v);     // Дата(v) with one argument

bool valuesEqual(const Value& a, const Value& b);
int compareValues(const Value& a, const Value& b); // < and > : same primitive types only
size_t hashValue(const Value& v);

Str datePresentation(DateTime d); // "31.01.2024 9:05:00"

Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value modulo(const Value& a, const Value& b);
Value negate(const Value& a);

// Неопределено, Null, empty strings, zero, empty dates, empty collections.
bool isFilled(const Value& v);

} // namespace bsl
