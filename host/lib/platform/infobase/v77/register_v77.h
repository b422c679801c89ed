// The infobase for a 7.7 interpreter: Метаданные, Перечисление, the catalog
// objects and Запрос of the 7.7 dialect, over the same infobase the 8.x
// objects read. registerInfobase (register_infobase.h) chooses it by the
// interpreter's dialect.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase::v77 {

void registerInfobase(Interpreter& in, const std::shared_ptr<Infobase>& ib);

// Parts of it, one file each.
void registerMetadata(Interpreter& in, const std::shared_ptr<Infobase>& ib);
void registerQuery(Interpreter& in, const std::shared_ptr<Infobase>& ib);

} // namespace bsl::infobase::v77
