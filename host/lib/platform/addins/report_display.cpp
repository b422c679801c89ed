#include "platform/addins/report_display.h"

#include <nlohmann/json.hpp>

#include "platform/addins/variant_conversion.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/transcript.h"

namespace bsl::addins {

namespace {

// The icon of each message-window kind; kinds outside the table have none and
// show their number instead.
std::optional<std::string_view> markerOf(WORD code) {
    switch (code) {
    case kReportNone:
        return "";
    case kReportOrdinary:
        return ">";
    case kReportAttention:
        return "!";
    case kReportImportant:
        return "!!";
    case kReportVeryImportant:
    case kReportFail:
        return "!!!";
    case kReportInfo:
        return "i";
    default:
        return std::nullopt;
    }
}

} // namespace

bool isMessageBox(WORD code) {
    return code == kReportBoxAttention || code == kReportBoxInfo || code == kReportBoxFail;
}

Str messageLine(const nomvex::driver::Report& report) {
    const auto marker = markerOf(report.code);
    Str line;
    if (marker && !marker->empty()) line = u(*marker) + U" ";
    if (!report.source.empty()) line += fromUtf16(report.source) + U": ";
    line += fromUtf16(report.description);
    if (!marker) line += u(" (Код ошибки = " + std::to_string(report.code) + ")");
    return line;
}

namespace {

// 7.7's message window shows the kind as a marker beside the line (the
// markers of Сообщить) instead of a sign in its text.
std::optional<std::string_view> marker77(WORD code) {
    switch (code) {
    case kReportOrdinary:
        return ".";
    case kReportAttention:
        return "!";
    case kReportImportant:
        return "!!";
    case kReportVeryImportant:
    case kReportFail:
        return "!!!";
    case kReportInfo:
        return "I";
    default:
        return std::nullopt;
    }
}

void showLine77(Interpreter& in, const nomvex::driver::Report& report) {
    Str line;
    if (!report.source.empty()) line = fromUtf16(report.source) + U": ";
    line += fromUtf16(report.description);
    const auto marker = marker77(report.code);
    if (!marker && report.code != kReportNone)
        line += u(" (Код ошибки = " + std::to_string(report.code) + ")");
    if (!in.services().find<ui::Transcript>()) {
        in.message(line);
        return;
    }
    ui::Dialogs(in).message(line, marker ? std::optional<Str>(u(*marker)) : std::nullopt);
}

} // namespace

void showReport(Interpreter& in, const nomvex::driver::Report& report) {
    if (!isMessageBox(report.code)) {
        if (in.dialect() == Dialect::V77)
            showLine77(in, report);
        else
            in.message(messageLine(report));
        return;
    }
    if (auto* transcript = in.services().find<ui::Transcript>()) {
        nlohmann::json event = {{"event", "warning"},
                                {"text", toUtf8(fromUtf16(report.description))}};
        if (!report.source.empty()) event["title"] = toUtf8(fromUtf16(report.source));
        transcript->add(std::move(event));
    }
}

} // namespace bsl::addins
