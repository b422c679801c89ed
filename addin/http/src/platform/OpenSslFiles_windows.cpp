#include "OpenSslFiles.h"

namespace nomvex::http {

// The pair that the installer writes next to the add-in.
OpenSslFiles openSslFiles(const std::filesystem::path& folder) {
    return {
        {folder / L"libeay32.dll"}, {folder / L"ssleay32.dll", folder / L"libssl32.dll"}, folder};
}

} // namespace nomvex::http
