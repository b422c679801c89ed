// Values between the script and a component, as the platform passes them:
// Неопределено is VT_EMPTY (for an argument: "use the default"), Null VT_NULL,
// Булево VT_BOOL, Число VT_I4 when whole and within 32 bits else VT_R8, Строка
// VT_BSTR, Дата VT_DATE. Back from the component also the other integer
// kinds, VT_ERROR, VT_R4 and VT_CY as Число, and references followed.
#pragma once

#include <optional>

#include "bsl/core/value.h"
#include "ole/variant.h"

namespace bsl::addins {

// False for a value no VARIANT kind carries (objects, types).
bool toVariant(const Value& value, nomvex::ole::Variant& out);
// None for a kind the platform does not take (DECIMAL, DISPATCH, UNKNOWN, arrays...).
std::optional<Value> fromVariant(const VARIANT& value);

Str fromUtf16(std::u16string_view text);
std::u16string toUtf16(const Str& text);

} // namespace bsl::addins
