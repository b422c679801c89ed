// The saved settings' one registration entry.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/settings/saved_settings.h"

namespace bsl::settings {

// СохранитьЗначение, ВосстановитьЗначение, ИмяПользователя,
// ПолноеИмяПользователя and ХранилищеОбщихНастроек (8.2+); the settings
// become a service of the session, and references of the session's infobase
// get an internal string form.
void registerSettings(Interpreter& in, std::shared_ptr<SavedSettings> settings);

} // namespace bsl::settings
