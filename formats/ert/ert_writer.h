// Writes a 7.7 external report file: an OLE compound file with the seven
// streams the 7.7 designer saves (docs/ert.md).
#pragma once

#include <filesystem>
#include <string>

#include "dialog.h"

namespace nomvex::ert {

struct ReportSources {
    std::string name; // the report's name (UTF-8)
    Dialog dialog;
    std::string module;      // UTF-8
    std::string description; // UTF-8, usually empty
    std::string dialogOrigin = "Dialog.xml";
    std::string moduleOrigin = "Module.txt";
    std::string descriptionOrigin = "Description.txt";
};

// Throws SourceError for what the sources cannot carry (file and line) and
// std::runtime_error when the file cannot be written.
void writeReportFile(const ReportSources& sources, const std::filesystem::path& output);

} // namespace nomvex::ert
