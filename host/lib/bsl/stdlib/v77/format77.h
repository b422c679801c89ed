// Формат of 7.7: "Ч[(c)][0|-]Длина[.Точность][РазделительДробной][РазделительТриад][>Сдвиг]"
// for numbers, "Сn" for strings, "Д" + ДДММГГ, ДДММГГГГ, [(0)]ДДММММГГГГ,
// ММММГГГГ, ММММГГ, ККККГГГГ, ККККГГ, ГГГГММДД, НННН (or their Latin
// letters) for dates. The value table's columns show their cells with it.
#pragma once

#include "bsl/lang/interpreter.h"

namespace bsl::v77 {

Str formatValue(const Interpreter& in, const Value& v, const Str& format);

} // namespace bsl::v77
