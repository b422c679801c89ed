// The infobase's one registration entry: everything a script reaches of it.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// For the 8.x dialect Метаданные, Справочники, Перечисления,
// РегистрыСведений, the reference types for Тип(), ОписаниеТипов and Запрос;
// for 7.7 the dialect's own objects (v77/register_v77.h). The infobase
// becomes a service of the session.
void registerInfobase(Interpreter& in, std::shared_ptr<Infobase> ib);

} // namespace bsl::infobase
