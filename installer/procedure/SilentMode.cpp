#include "SilentMode.h"

#include "text/utf.h"

#include <algorithm>
#include <cwctype>

namespace nomvex::installer {

namespace {

std::wstring Lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// Splits "/name=value" into the lower-cased "/name" and the value as given.
std::pair<std::wstring, std::wstring> SplitSwitch(const std::wstring& argument) {
    const auto eq = argument.find(L'=');
    if (eq == std::wstring::npos) return {Lowered(argument), {}};
    return {Lowered(argument.substr(0, eq)), argument.substr(eq + 1)};
}

std::wstring ApplyOneC(const std::wstring& value, InstallInputs& inputs) {
    inputs.checked77 = value == L"7.7";
    inputs.checked81 = value == L"8.1";
    inputs.checked82 = value == L"8.2";
    inputs.checked83 = value == L"8.3";
    if (inputs.checked77 || inputs.checked81 || inputs.checked82 || inputs.checked83) return {};
    return L"/1c must be 7.7, 8.1, 8.2 or 8.3, not \"" + value + L"\"";
}

std::wstring ApplyWindows(const std::wstring& value, InstallInputs& inputs) {
    const std::wstring lowered = Lowered(value);
    if (lowered == L"other") {
        inputs.otherWindows = true;
        return {};
    }
    if (lowered == L"2003") {
        inputs.otherWindows = false;
        return {};
    }
    return L"/win must be other or 2003, not \"" + value + L"\"";
}

class SilentDisplay : public MessageDisplay {
public:
    void showError(const std::wstring& text) override { last = text; }
    void showInformation(const std::wstring& text) override { last = text; }
    std::wstring last;
};

SilentExitCode ExitCodeOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::ResourceNotFound:
        return SilentExitCode::ResourceNotFound;
    case FailureKind::CannotCreateFile:
        return SilentExitCode::CannotCreateFile;
    case FailureKind::StreamWrite:
        return SilentExitCode::StreamWrite;
    case FailureKind::RegistryWrite:
        return SilentExitCode::RegistryWrite;
    }
    return SilentExitCode::BadArguments; // unreachable: every kind is listed
}

// The log is a courtesy: when it cannot be written the exit code still tells.
void WriteLog(FileWriter& files, const std::wstring& path, const std::wstring& text) {
    if (path.empty()) return;
    FileCreation created = files.create(path);
    if (!created.file) return;
    const std::string line = nomvex::text::toUtf8(text) + "\r\n";
    const auto* data = reinterpret_cast<const std::byte*>(line.data());
    std::size_t left = line.size();
    while (left > 0) {
        const std::size_t written = created.file->write(data, left);
        if (written == 0 || written > left) return;
        data += written;
        left -= written;
    }
}

} // namespace

std::optional<SilentRequest> ParseSilentCommandLine(const std::vector<std::wstring>& arguments) {
    const bool silent = std::any_of(arguments.begin(), arguments.end(),
                                    [](const std::wstring& a) { return Lowered(a) == L"/silent"; });
    if (!silent) return std::nullopt;

    SilentRequest request;
    for (const std::wstring& argument : arguments) {
        const auto [name, value] = SplitSwitch(argument);
        std::wstring error;
        if (name == L"/silent" && argument.find(L'=') == std::wstring::npos) continue;
        if (name == L"/dir")
            request.inputs.folder = value;
        else if (name == L"/1c")
            error = ApplyOneC(value, request.inputs);
        else if (name == L"/win")
            error = ApplyWindows(value, request.inputs);
        else if (name == L"/log")
            request.logPath = value;
        else
            error = L"unknown argument \"" + argument + L"\"";
        if (!error.empty() && request.argumentError.empty()) request.argumentError = error;
    }
    return request;
}

std::wstring SilentUsage() {
    return L"usage: Install.exe /silent [/dir=<folder>] [/1c=7.7|8.1|8.2|8.3] "
           L"[/win=other|2003] [/log=<file>]";
}

SilentExitCode RunSilent(const SilentRequest& request, const PayloadSource& payloads,
                         FileWriter& files, RegistryWriter& registry) {
    if (!request.argumentError.empty()) {
        WriteLog(files, request.logPath, request.argumentError + L"\r\n" + SilentUsage());
        return SilentExitCode::BadArguments;
    }
    SilentDisplay display;
    InstallProcedure procedure(payloads, files, registry, display);
    const std::optional<FailureKind> failure = procedure.RunAndReport(request.inputs);
    WriteLog(files, request.logPath, display.last);
    return failure ? ExitCodeOf(*failure) : SilentExitCode::Success;
}

} // namespace nomvex::installer
