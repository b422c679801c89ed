// Program start: silent mode when the command line asks for it, else the
// window.
#include "Application.h"
#include "Main.h"
#include "Win32Seams.h"
#include "procedure/SilentMode.h"
#include "text/utf.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nomvex::installer;

std::vector<std::wstring> CommandLineArguments() {
    int count = 0;
    wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    if (!raw) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(raw[i]);
    LocalFree(raw);
    return arguments;
}

// The new-style folder browser needs OLE on this thread.
class OleScope {
public:
    OleScope() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleScope() {
        if (ok_) OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;

private:
    bool ok_;
};

int RunWindow(HINSTANCE instance, const PayloadSource& payloads, FileWriter& files,
              RegistryWriter& registry, int showCommand) {
    OleScope ole;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    Application application(instance, kApplicationTitle);
    TForm1 form(instance, application.handle(), payloads, files, registry);
    return application.Run(form, showCommand);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    ResourcePayloads payloads(instance);
    Win32Files files;
    ClassesRootRegistry registry;
    const auto request = ParseSilentCommandLine(CommandLineArguments());
    if (request) {
        // Silent mode shows nothing, whatever happens: the exit code tells.
        try {
            return static_cast<int>(RunSilent(*request, payloads, files, registry));
        } catch (const std::exception&) {
            return static_cast<int>(SilentExitCode::Unexpected);
        }
    }
    try {
        return RunWindow(instance, payloads, files, registry, showCommand);
    } catch (const std::exception& error) {
        // Only start-up can get here (the window could not be made).
        MessageBoxW(nullptr, nomvex::text::wideFromUtf8(error.what()).c_str(), kApplicationTitle,
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
