// Reads the report's dialog description (Dialog.xml, namespace
// urn:nomvex:dialog-77, docs/report-sources.md) into the writer's dialog.
#pragma once

#include <filesystem>

#include "dialog.h"

namespace nomvex::ert {

// Throws SourceError "file(line): reason" for what it cannot read.
Dialog readDialogXml(const std::filesystem::path& file);

} // namespace nomvex::ert
