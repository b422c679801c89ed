// Unattended installs for administrators: the same procedure, driven by the
// command line instead of the window, reporting through a log file and the
// exit code instead of message windows.
#pragma once

#include "InstallProcedure.h"

#include <optional>
#include <string>
#include <vector>

namespace nomvex::installer {

// Exit codes of a silent run; each failure kind has its own.
enum class SilentExitCode : int {
    Success = 0,
    BadArguments = 1,
    ResourceNotFound = 2,
    CannotCreateFile = 3,
    StreamWrite = 4,
    RegistryWrite = 5,
    Unexpected = 9, // anything else, such as running out of memory
};

struct SilentRequest {
    InstallInputs inputs;       // the window's defaults unless the command line says otherwise
    std::wstring logPath;       // empty: no log
    std::wstring argumentError; // non-empty: the command line was not understood
};

// The arguments after the program name. Nothing when the program should show
// its window: silent mode needs "/silent" among them.
std::optional<SilentRequest> ParseSilentCommandLine(const std::vector<std::wstring>& arguments);

std::wstring SilentUsage();

// Runs the procedure without showing anything; the outcome's text goes to
// the log (when one is named).
SilentExitCode RunSilent(const SilentRequest& request, const PayloadSource& payloads,
                         FileWriter& files, RegistryWriter& registry);

} // namespace nomvex::installer
