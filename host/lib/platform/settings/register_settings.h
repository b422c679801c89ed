// The saved settings' one registration entry.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/settings/saved_settings.h"

namespace bsl::settings {

// СохранитьЗначение, ВосстановитьЗначение, ИмяПользователя,
// ПолноеИмяПользователя, and in 8.2+ ХранилищеОбщихНастроек; the settings
// become a service of the session, and references of the session's infobase
// get an internal string form. Values are kept in the internal string form of
// the interpreter's dialect.
void registerSettings(Interpreter& in, std::shared_ptr<SavedSettings> settings);

} // namespace bsl::settings
