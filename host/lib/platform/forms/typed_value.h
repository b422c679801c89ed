// Values of typed attributes (a processing's attributes, its tabular
// sections' columns, a form's attributes): the value a new attribute holds
// and what an assigned value becomes, as the platform limits it.
#pragma once

#include "bsl/lang/interpreter.h"
#include "platform/processing/processing.h"

namespace bsl::forms {

// "" / 0 / Ложь / the empty date / the empty reference of the infobase's
// catalog or enumeration / a new СписокЗначений or ТаблицаЗначений /
// Неопределено for a composite or unknown type.
Value defaultValue(Interpreter& in, const processing::TypeDescription& type);

// What an attribute of this type keeps when a script assigns `v`: a string is
// cut to its length, a number rounded to its fraction digits and held within
// its digits, a value of another type converted where the platform converts
// it and the type's default otherwise. Composite types keep any value they
// list.
Value adjustValue(Interpreter& in, const processing::TypeDescription& type, const Value& v);

} // namespace bsl::forms
