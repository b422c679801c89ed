// A processing's file (.epf) read back into the model: the reader of the
// tests and of the stand-in, which opens a processing from its file as from
// its source folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/processing/processing.h"

namespace formats::epf {

// `file` names the processing in messages and becomes its rootFile; the
// model's source paths stay empty (the texts and the template data are in
// the model). Throws brace::FormatError or container::ContainerError.
bsl::processing::Processing readProcessingFile(std::string_view data,
                                               const std::filesystem::path& file);
bsl::processing::Processing readProcessingFile(const std::filesystem::path& file);

} // namespace formats::epf
