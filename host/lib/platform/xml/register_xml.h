// The XML services' one registration entry.
#pragma once

#include "bsl/lang/interpreter.h"

namespace bsl::xml {

// ЗаписьXML, ПараметрыЗаписиXML, ЧтениеXML and ТипУзлаXML (8.x).
void registerXml(Interpreter& in);

} // namespace bsl::xml
