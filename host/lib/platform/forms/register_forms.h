// The forms layer's one registration entry: the session's windows, the
// ordinary form kind, the global ОткрытьФорму/ОткрытьФормуМодально/
// ПолучитьФорму of the generation, and the catalogs' choice forms.
#pragma once

#include "bsl/lang/interpreter.h"
#include "platform/forms/session_windows.h"

namespace bsl::forms {

void registerForms(Interpreter& in, ClientMode mode = ClientMode::Ordinary);

} // namespace bsl::forms
