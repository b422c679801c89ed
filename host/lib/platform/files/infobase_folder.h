// КаталогИБ (7.7): the folder of the infobase the session runs on, with "\"
// at its end and "\" separators, as the platform gives it on Windows (the
// scripts join file names to it).
#pragma once

#include <filesystem>

#include "bsl/lang/interpreter.h"

namespace bsl::files {

void registerInfobaseFolder(Interpreter& in, const std::filesystem::path& folder);

} // namespace bsl::files
