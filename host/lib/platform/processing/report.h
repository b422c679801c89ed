// A 7.7 external report as its source folder describes it (docs/report-sources.md):
// the module text, the dialog in our own description, and the description
// text. What the 7.7 designer packs into the report file's streams (the
// dialog stream, the module text, the description) is all here, so the
// file can be made from the folder later. This is the model only; the forms
// layer runs it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/processing/processing.h"

namespace bsl::processing {

struct Report {
    std::string name;        // the folder's name: the report file is <Имя>.ert
    std::string description; // the description text (UTF-8), may be empty
    // The dialog: kind Dialog, named "Форма", with the module text, the
    // window's caption and, in `properties`, its size and font (Ширина,
    // Высота, Шрифт, ВысотаШрифта, НаборСимволов), its layers, its controls
    // as elements and their attributes.
    Form dialog;
    std::filesystem::path folder;
};

// The namespace of our dialog description.
inline constexpr std::string_view kDialogNs = "urn:nomvex:dialog-77";

// Reads a report's source folder: <folder>/Dialog.xml, <folder>/Module.txt,
// <folder>/Description.txt (optional). Throws ProcessingError naming the
// file and the line of whatever it cannot read.
Report readReport(const std::filesystem::path& folder);

// Whether a folder holds a report's sources (its Dialog.xml).
bool isReportFolder(const std::filesystem::path& folder);

} // namespace bsl::processing
