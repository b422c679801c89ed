#include "InstallFailure.h"

#include "text/utf.h"

namespace nomvex::installer {

InstallFailure::InstallFailure(FailureKind kind, std::wstring text)
    : std::runtime_error(nomvex::text::toUtf8(text)), kind_(kind), text_(std::move(text)) {}

std::wstring WithClosingPeriod(const std::wstring& message) {
    if (!message.empty() && message.back() > L'.') return message + L'.';
    return message;
}

std::wstring TrimSystemText(const std::wstring& text) {
    std::wstring::size_type end = text.size();
    while (end > 0) {
        const wchar_t c = text[end - 1];
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n' && c != L'.') break;
        --end;
    }
    return text.substr(0, end);
}

} // namespace nomvex::installer
