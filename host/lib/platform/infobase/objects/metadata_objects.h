// Метаданные: the configuration as scripts walk it, and ОписаниеТипов.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// The global property Метаданные, the types Тип("СправочникСсылка.X") and
// friends, and Новый ОписаниеТипов.
void registerMetadata(Interpreter& in, const std::shared_ptr<Infobase>& ib);

} // namespace bsl::infobase
