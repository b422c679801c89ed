// Our COM layer counts its BSTRs and SAFEARRAYs.
#include "platform/compat_posix.h"
#include "test_host.h"

namespace nomvex::test {
std::size_t liveStrings() {
    return compat::liveStrings();
}
std::size_t liveArrays() {
    return compat::liveArrays();
}
} // namespace nomvex::test
