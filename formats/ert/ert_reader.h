// Reads a 7.7 external report file back into its sources: the dialog, the
// module and the description (UTF-8). The stand-in can open a report from
// its file through it; the tests compare it with what was written.
#pragma once

#include <filesystem>

#include "ert_writer.h"

namespace nomvex::ert {

// The module keeps the file's CR LF breaks. Throws std::runtime_error
// naming the file and the stream of whatever it cannot read.
ReportSources readReportFile(const std::filesystem::path& file);

} // namespace nomvex::ert
