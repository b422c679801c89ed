// The managers scripts reach through Справочники, Перечисления and
// РегистрыСведений, and the selections they hand out.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// The global properties Справочники, Перечисления, РегистрыСведений.
void registerManagers(Interpreter& in, const std::shared_ptr<Infobase>& ib);

// Members of the per-object classes, given to each when the infobase's
// classes are made.
void describeCatalogManager(ClassInfo& c);
void describeCatalogSelection(ClassInfo& c);
void describeEnumManager(ClassInfo& c);
void describeRegisterManager(ClassInfo& c);
void describeRegisterSelection(ClassInfo& c);

} // namespace bsl::infobase
