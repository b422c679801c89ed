#include "platform/files/temp_folder.h"

#include <cstdio>
#include <random>

namespace bsl::files {

TempFolder::TempFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    // A random part keeps two sessions sharing one folder from handing out
    // the same names.
    std::random_device random;
    prefix_ = random() & 0xFFFFu;
}

std::shared_ptr<TempFolder> TempFolder::system() {
    return std::make_shared<TempFolder>(std::filesystem::temp_directory_path());
}

std::filesystem::path TempFolder::uniqueName(const std::string& extension) {
    const std::string ext = extension.empty() ? "tmp" : extension;
    for (;;) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "v8_%04X_%X.", prefix_, ++counter_);
        std::filesystem::path candidate = folder_ / (stem + ext);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec) && !ec) return candidate;
    }
}

} // namespace bsl::files
