// Windows' OLE Automation keeps no public count; object counts are checked
// through DllCanUnloadNow instead.
#include "test_host.h"

namespace nomvex::test {
std::size_t liveStrings() {
    return 0;
}
std::size_t liveArrays() {
    return 0;
}
} // namespace nomvex::test
