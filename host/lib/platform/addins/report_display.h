// How the platform shows what a component reports through IErrorLog.AddError:
// the three MSGBOX kinds as a warning box titled with the source, every other
// kind as a line of the message window, "<marker> <source>: <description>"
// in 8.x; 7.7 shows "<source>: <description>" with the kind as the line's
// marker (the markers of Сообщить: ".", "!", "!!", "!!!", "I").
#pragma once

#include "bsl/lang/interpreter.h"
#include "driver/connection.h"

namespace bsl::addins {

// The kinds (EXCEPINFO.wCode) of the external-component technology.
enum ReportKind : WORD {
    kReportNone = 1000,
    kReportOrdinary = 1001,
    kReportAttention = 1002,
    kReportImportant = 1003,
    kReportVeryImportant = 1004,
    kReportInfo = 1005,
    kReportFail = 1006,
    kReportBoxAttention = 1007,
    kReportBoxInfo = 1008,
    kReportBoxFail = 1009,
};

bool isMessageBox(WORD code);
// The message-window line of a report that is not a box.
Str messageLine(const nomvex::driver::Report& report);
// Shows one report: the line through the session's message window, a box in
// the session's transcript (when it has one).
void showReport(Interpreter& in, const nomvex::driver::Report& report);

} // namespace bsl::addins
