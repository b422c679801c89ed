#include "bsl/stdlib/library.h"
namespace bsl {
void v77::registerValueList(Interpreter&) {}
void v77::registerValueTable(Interpreter&) {}
void v77::registerInternalString(Interpreter&) {}
} // namespace bsl
