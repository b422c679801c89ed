#include "gateway.h"

namespace nomvex::test {

// Wine maps the host's root directory to drive Z:.
std::filesystem::path hostPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

} // namespace nomvex::test
