// A 7.7 external report in a session: the maker of its dialog (the form
// kind Dialog) and the global functions its module uses around it:
// СтатусВозврата, РасположениеФайла, ОткрытьФорму/ОткрытьФормуМодально of a
// catalog's form and ОткрытьПодбор.
#pragma once

#include <filesystem>
#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/processing/report.h"

namespace bsl::forms::dialog {

// `reportFile` is where the report's file is taken to be (РасположениеФайла):
// <folder>/<Имя>.ert by default.
void registerReportDialogs(Interpreter& in, std::shared_ptr<const processing::Report> report,
                           std::filesystem::path reportFile = {});

} // namespace bsl::forms::dialog
