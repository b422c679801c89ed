// Paths as scripts write them. The processing scripts were written for
// Windows and join paths by concatenation with "\", so both "\" and "/"
// separate folders here; what scripts are given back uses the host's "/".
#pragma once

#include <filesystem>
#include <string>

#include "bsl/core/text.h"

namespace bsl::files {

// The host path a script's path names: every "\" read as a separator.
std::filesystem::path hostPath(StrView scriptPath);
// A host path as the scripts see it (UTF-8 to the script's text).
Str scriptPath(const std::filesystem::path& path);
// The folder with exactly one separator at its end, as КаталогВременныхФайлов
// and Файл.Путь give it.
Str withTrailingSeparator(const std::filesystem::path& folder);

} // namespace bsl::files
