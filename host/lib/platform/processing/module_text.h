// A module's text as the designer writes it: UTF-8, with or without a
// byte-order mark.
#pragma once

#include <filesystem>
#include <string>

namespace bsl::processing {

// The text without the mark. A file that is not UTF-8 is a ProcessingError
// at the line of the first bad byte.
std::string readModuleText(const std::filesystem::path& path);

} // namespace bsl::processing
