// Reads an external processing's source folder into the model.
#pragma once

#include "platform/processing/processing.h"

namespace bsl::processing {

// `source` is the root XML file (<Name>.xml) or the folder holding exactly
// one. Throws ProcessingError.
Processing readProcessing(const std::filesystem::path& source);

} // namespace bsl::processing
