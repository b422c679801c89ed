// A processing opened from its file (.epf) as the platform opens it, or from
// its source folder: one entry for the stand-in.
#pragma once

#include "platform/processing/processing.h"

namespace bsl::processing {

// True for a path that names a processing file (.epf) rather than sources.
bool isProcessingFile(const std::filesystem::path& source);

// The model from either source. A file that cannot be read is a
// ProcessingError naming it.
Processing readProcessingSource(const std::filesystem::path& source);

} // namespace bsl::processing
