// Drives the installer as a user would, from another process: starts it,
// finds its windows and sends them the messages that clicks and keys send.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nomvex::installer::testing {

// Paths handed over from the build are Unix paths; under Wine they are
// reached through drive Z:.
std::wstring WindowsPath(const std::string& path);

std::wstring WindowText(HWND window);
std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path);

// Polls until the predicate gives a window or the time runs out.
HWND WaitForWindow(const std::function<HWND()>& find, int milliseconds = 20000);

// A started installer; ends it (if still running) when it goes away.
class InstallerProcess {
public:
    InstallerProcess(const std::wstring& exe, const std::wstring& arguments,
                     const std::wstring& workingFolder);
    ~InstallerProcess();
    InstallerProcess(const InstallerProcess&) = delete;
    InstallerProcess& operator=(const InstallerProcess&) = delete;

    DWORD id() const { return info_.dwProcessId; }
    // The process's visible top-level windows of a class (and caption, if given).
    HWND TopLevel(const std::wstring& className, const std::wstring& caption = {}) const;
    HWND WaitForForm() const;
    HWND WaitForMessageBox() const;
    // The exit code once the process has ended, nothing on time-out.
    std::optional<DWORD> WaitForExit(int milliseconds = 20000) const;

private:
    PROCESS_INFORMATION info_{};
};

// What a message window shows.
struct MessageBoxContent {
    std::wstring caption;
    std::wstring text;
    bool hasIcon = false;
    std::vector<int> buttonIds;
};
MessageBoxContent ReadMessageBox(HWND box);
void CloseMessageBox(HWND box);

// A control of the form by its identifier, also inside the group boxes.
HWND FindControl(HWND form, int id);

// Runs a console program and returns what it wrote to standard output.
std::string RunAndCapture(const std::wstring& commandLine, DWORD* exitCode = nullptr);

} // namespace nomvex::installer::testing
