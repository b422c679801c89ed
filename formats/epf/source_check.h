// What the sources say beyond the model: the stand-in's reader skips parts
// of the designer's files it does not need to run the forms (an attribute's
// format, a field's context menu...). The file's writer works from the same
// model, so before it writes, every skipped part must be what the records
// hold anyway (the designer's default, or empty); anything else stops the
// build at its file and line instead of a silently thinner file.
#pragma once

#include "platform/processing/processing.h"

namespace formats::epf {

// Throws bsl::processing::ProcessingError at the first part the file would lose.
void checkNothingIsLost(const bsl::processing::Processing& p);

} // namespace formats::epf
