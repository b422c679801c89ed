#include "platform/files/script_path.h"

namespace bsl::files {

std::filesystem::path hostPath(StrView scriptPath) {
    std::string utf8 = toUtf8(scriptPath);
    for (char& c : utf8)
        if (c == '\\') c = '/';
    return std::filesystem::path(utf8);
}

Str scriptPath(const std::filesystem::path& path) {
    return fromUtf8(path.string());
}

Str withTrailingSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text != "/") text += '/';
    return fromUtf8(text);
}

} // namespace bsl::files
