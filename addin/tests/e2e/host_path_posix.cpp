#include "gateway.h"

namespace nomvex::test {

std::filesystem::path hostPath(const std::string& unixPath) {
    return unixPath;
}

} // namespace nomvex::test
