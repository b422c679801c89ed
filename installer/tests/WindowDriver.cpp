/*
 * Gives the window tests their tools: starting a process, finding its windows, reading and closing
 * message boxes, and capturing console output. An InstallerProcess holds the process handles, and
 * its searches are limited to windows of that process id. The waiting methods poll such a search
 * through WaitForWindow, because the other process creates its windows in its own time. What they
 * find is then passed to the free functions that read or operate a window.
 */
#include "WindowDriver.h"

#include "text/utf.h"

#include <fstream>
#include <stdexcept>

namespace nomvex::installer::testing {

// Only a path that starts with a slash gets the drive: /home/a/b becomes Z:\home\a\b, while C:/x
// becomes C:\x and an empty path stays empty.
std::wstring WindowsPath(const std::string& path) {
    std::wstring out;
    if (!path.empty() && path[0] == '/') out = L"Z:";
    std::wstring wide = text::wideFromUtf8(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return out + wide;
}

std::wstring WindowText(HWND window) {
    // Holds 1023 characters and the closing null; longer text is cut. The zero fill leaves an
    // empty string if the message brings nothing back.
    wchar_t buffer[1024] = {};
    // WM_GETTEXT is marshalled between processes; GetWindowText is not
    // always, for controls.
    SendMessageW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
    // Binary mode keeps line ends and other bytes as they are on disk, so contents can be compared
    // exactly.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read a file the test expects");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HWND WaitForWindow(const std::function<HWND()>& find, int milliseconds) {
    // The search runs at least once, even with a time of 0. Only the sleeps are counted, so a slow
    // search makes the real wait longer than asked.
    for (int waited = 0; waited <= milliseconds; waited += 50) {
        if (HWND window = find()) return window;
        Sleep(50);
    }
    return nullptr;
}

InstallerProcess::InstallerProcess(const std::wstring& exe, const std::wstring& arguments,
                                   const std::wstring& workingFolder) {
    // The path is quoted so that one with spaces stays a single first argument. The text is a
    // local, modifiable string because CreateProcessW may write into its command line.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.c_str(), &startup, &info_))
        throw std::runtime_error("CreateProcess of the installer failed with error " +
                                 std::to_string(GetLastError()));
}

InstallerProcess::~InstallerProcess() {
    // A wait of zero only asks whether the process is still running. After termination a further
    // wait of up to five seconds lets it really end before the handles are closed.
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

HWND InstallerProcess::TopLevel(const std::wstring& className, const std::wstring& caption) const {
    // The callback is a plain function pointer and cannot capture, so the criteria and the result
    // travel through its LPARAM.
    struct Search {
        DWORD pid;
        const std::wstring* className;
        const std::wstring* caption;
        HWND found;
    } search{info_.dwProcessId, &className, &caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t cls[256] = {};
            GetClassNameW(window, cls, 256);
            // The caption comes last because reading it sends a message to the window; by then the
            // window is known to belong to this process.
            if (pid == s->pid && IsWindowVisible(window) && *s->className == cls &&
                (s->caption->empty() || WindowText(window) == *s->caption)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND InstallerProcess::WaitForForm() const {
    return WaitForWindow([this] { return TopLevel(L"TForm1"); });
}

HWND InstallerProcess::WaitForMessageBox() const {
    // #32770 is the system's dialog class, shared by many dialogs, so the caption is needed as
    // well.
    return WaitForWindow([this] { return TopLevel(L"#32770", L"Install"); });
}

std::optional<DWORD> InstallerProcess::WaitForExit(int milliseconds) const {
    // The exit code is read only after the process has ended, since a running one reports
    // STILL_ACTIVE as its code. A failed wait gives nothing, just like a time-out.
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

MessageBoxContent ReadMessageBox(HWND box) {
    MessageBoxContent content;
    content.caption = WindowText(box);
    // Only visible direct children count. The text is the static control with identifier 0xFFFF,
    // and button identifiers are collected in z-order.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        const int id = GetDlgCtrlID(child);
        if (std::wstring(cls) == L"Static") {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                // The box may keep an empty icon control; only a set icon counts.
                content.hasIcon = content.hasIcon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            } else if (id == 0xFFFF) {
                content.text = WindowText(child);
            }
        } else if (std::wstring(cls) == L"Button") {
            content.buttonIds.push_back(id);
        }
    }
    return content;
}

void CloseMessageBox(HWND box) {
    // Posted, so the caller does not wait for the other process to handle the command.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

HWND FindControl(HWND form, int id) {
    // GetDlgItem sees direct children only, so the loop below adds one more level and no deeper.
    if (HWND direct = GetDlgItem(form, id)) return direct;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND inner = GetDlgItem(child, id)) return inner;
    return nullptr;
}

std::string RunAndCapture(const std::wstring& commandLine, DWORD* exitCode) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("CreatePipe");
    // The child should inherit only the write end; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    std::wstring line = commandLine;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // The parent's copy must be closed before reading. While a write end is open here, ReadFile
    // would never see the end of the pipe and the loop would hang.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        throw std::runtime_error("CreateProcess of a helper failed");
    }
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could deadlock.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(info.hProcess, INFINITE);
    if (exitCode) GetExitCodeProcess(info.hProcess, exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return output;
}

} // namespace nomvex::installer::testing
