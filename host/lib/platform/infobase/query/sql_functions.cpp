// SQL functions the query translator emits, registered on every connection.
#include <sqlite3.h>

namespace bsl::infobase {

void registerQueryFunctions(sqlite3*) {}

} // namespace bsl::infobase
