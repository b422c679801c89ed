// What a person types into a field, read as the field's current value says
// it should be: a number, a date (as shown, "дд.мм.гггг чч:мм:сс", or in the
// session file's form), text. Shared by ordinary and managed fields.
#pragma once

#include "bsl/core/value.h"
#include "platform/forms/form.h"

namespace bsl::forms {

// Throws ui::SessionError when the text does not fit the field (a number
// field given letters, a flag or a choice-only field given text).
Value readTyped(const FormElement& e, const Value& current, const Str& typed);

} // namespace bsl::forms
