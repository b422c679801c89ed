// The infobase's one registration entry: everything a script reaches of it.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// Метаданные, Справочники, Перечисления, РегистрыСведений, the reference
// types for Тип(), ОписаниеТипов and Запрос; the infobase becomes a service
// of the session.
void registerInfobase(Interpreter& in, std::shared_ptr<Infobase> ib);

} // namespace bsl::infobase
