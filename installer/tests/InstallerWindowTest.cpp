// The installer under Wine, driven through its window as a user would:
// start state, the install rows, failures, the folder chooser, the keys, and
// silent mode.
#include "WindowDriver.h"
#include "windows/FormLayout.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace nomvex::installer::testing {
namespace {

struct Settings {
    std::wstring installer;                        // the test build
    std::wstring lackingInstaller;                 // the same without SMS_S1/DLL
    std::wstring work;                             // scratch folder, empty at start
    std::map<std::wstring, std::wstring> payloads; // "SMS/EPF" -> file
};
Settings g_settings;

const wchar_t kClassKey[] = L"CLSID\\{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}";

std::wstring NewFolder(const std::wstring& name) {
    const std::wstring folder = g_settings.work + L"\\" + name;
    std::filesystem::create_directories(std::filesystem::path(folder));
    return folder;
}

bool Checked(HWND form, int id) {
    return SendMessageW(FindControl(form, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::wstring ExpandedPath(const std::wstring& path) {
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The system's text as the error box shows it: trailing blanks, line
// breaks and periods go.
std::wstring SystemText(DWORD error) {
    wchar_t buffer[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   buffer, 512, nullptr);
    std::wstring text = buffer;
    while (!text.empty() && std::wstring(L" \r\n.").find(text.back()) != std::wstring::npos)
        text.pop_back();
    return text;
}

// Wine's reg, in the same prefix: each key's values, as (type, data) lines.
std::map<std::wstring, std::vector<std::string>> RegistryDump() {
    std::map<std::wstring, std::vector<std::string>> keys;
    const std::wstring roots[] = {L"HKCR\\AddIn.Nomvex", std::wstring(L"HKCR\\") + kClassKey};
    for (const std::wstring& root : roots) {
        DWORD code = 0;
        const std::string out = RunAndCapture(L"reg.exe query \"" + root + L"\" /s", &code);
        if (code != 0) continue;
        std::istringstream lines(out);
        std::string line;
        std::wstring current;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("HKEY_CLASSES_ROOT\\", 0) == 0) {
                current = std::wstring(line.begin() + 18, line.end());
                keys[current];
            } else if (line.rfind("    ", 0) == 0 && !current.empty()) {
                // "    <name>    REG_SZ    <data>": keep type and data.
                const auto type = line.find("    REG_");
                keys[current].push_back(type == std::string::npos ? line : line.substr(type + 4));
            }
        }
    }
    return keys;
}

std::map<std::wstring, std::vector<std::string>> ExpectedRegistry(const std::string& inproc) {
    const std::wstring cls = kClassKey;
    return {
        {L"AddIn.Nomvex", {"REG_SZ    V7 AddIn 2.0"}},
        {L"AddIn.Nomvex\\Clsid", {"REG_SZ    {5F578555-0ECF-4472-B8D0-ADDA28A52B1F}"}},
        {cls, {"REG_SZ    V7 AddIn 2.0"}},
        {cls + L"\\InprocServer32", {"REG_SZ    " + inproc}},
        {cls + L"\\ProgID", {"REG_SZ    AddIn.Nomvex"}},
    };
}

void DeleteRegistration() {
    SHDeleteKeyW(HKEY_CLASSES_ROOT, L"AddIn.Nomvex");
    SHDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c < 128 ? c : '?');
    return out;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder)))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

void ExpectPayloadFile(const std::wstring& file, const std::wstring& key) {
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(g_settings.payloads.at(key)))
        << Narrow(file) << " should hold " << Narrow(key);
}

// Presses "Запустить" (by click or Enter), returns what the box then shows
// and closes it.
MessageBoxContent RunInstall(const InstallerProcess& process, HWND form, bool byEnter) {
    if (byEnter)
        PostMessageW(FindControl(form, Edit1), WM_KEYDOWN, VK_RETURN, 0);
    else
        PostMessageW(FindControl(form, BitBtn1), BM_CLICK, 0, 0);
    HWND box = process.WaitForMessageBox();
    if (!box) return {};
    MessageBoxContent content = ReadMessageBox(box);
    CloseMessageBox(box);
    WaitForWindow([&] { return IsWindow(box) ? nullptr : form; });
    return content;
}

TEST(InstallerWindow, StartsWithTheDesignedWindow) {
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);

    EXPECT_EQ(WindowText(form), L"Инсталлятор");
    HWND application = GetWindow(form, GW_OWNER);
    ASSERT_TRUE(application);
    EXPECT_EQ(WindowText(application), L"Install"); // the taskbar entry's caption

    const LONG style = GetWindowLongW(form, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(form, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, MulDiv(408, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(124, dpi, 96));

    struct Expected {
        int id;
        int parent;
        const wchar_t* className;
        std::wstring text;
        RECT bounds; // left, top, width, height
    };
    const Expected controls[] = {
        {Label1, 0, L"Static", L"Путь к распаковке файлов", {6, 8, 137, 13}},
        {Edit1, 0, L"Edit", L"C:\\", {7, 24, 351, 21}},
        {Button1, 0, L"Button", L"...", {364, 24, 25, 21}},
        {GroupBox1, 0, L"Button", L"Версия 1\u0421", {8, 48, 217, 41}},
        {RadioButton1, GroupBox1, L"Button", L"7.7", {8, 16, 49, 17}},
        {RadioButton2, GroupBox1, L"Button", L"8.1", {56, 16, 49, 17}},
        {RadioButton3, GroupBox1, L"Button", L"8.2", {104, 16, 41, 17}},
        {RadioButton4, GroupBox1, L"Button", L"8.3", {151, 16, 49, 17}},
        {WinVersion, 0, L"Button", L"Версия Windows", {231, 48, 165, 41}},
        {Ver2003, WinVersion, L"Button", L"Server 2003", {8, 16, 82, 17}},
        {VerOther, WinVersion, L"Button", L"Другая", {96, 16, 62, 17}},
        {BitBtn1, 0, L"Button", L"Запустить", {217, 95, 93, 25}},
        {BitBtn2, 0, L"Button", L"&Закрыть", {313, 95, 85, 25}},
    };
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.id);
        HWND control = FindControl(form, e.id);
        ASSERT_TRUE(control);
        wchar_t cls[64] = {};
        GetClassNameW(control, cls, 64);
        EXPECT_EQ(std::wstring(cls), e.className);
        EXPECT_EQ(WindowText(control), e.text);
        HWND parent = GetParent(control);
        EXPECT_EQ(parent, e.parent == 0 ? form : FindControl(form, e.parent));
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, MulDiv(e.bounds.left, dpi, 96));
        EXPECT_EQ(r.top, MulDiv(e.bounds.top, dpi, 96));
        EXPECT_EQ(r.right - r.left, MulDiv(e.bounds.right, dpi, 96));
        EXPECT_EQ(r.bottom - r.top, MulDiv(e.bounds.bottom, dpi, 96));
    }

    // Kinds and settings.
    EXPECT_TRUE(GetWindowLongW(FindControl(form, Edit1), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(GetWindowLongW(FindControl(form, BitBtn1), GWL_STYLE) & BS_TYPEMASK,
              BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(FindControl(form, GroupBox1), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    for (int id : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, Ver2003, VerOther})
        EXPECT_EQ(GetWindowLongW(FindControl(form, id), GWL_STYLE) & BS_TYPEMASK,
                  BS_AUTORADIOBUTTON);

    // Tab order of the window's own controls, then the defaults and focus.
    std::vector<int> order;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP || GetDlgCtrlID(c) == GroupBox1 ||
            GetDlgCtrlID(c) == WinVersion)
            order.push_back(GetDlgCtrlID(c));
    EXPECT_EQ(order, (std::vector<int>{BitBtn1, Edit1, BitBtn2, Button1, GroupBox1, WinVersion}));
    EXPECT_FALSE(Checked(form, RadioButton1));
    EXPECT_TRUE(Checked(form, RadioButton2));
    EXPECT_FALSE(Checked(form, RadioButton3));
    EXPECT_FALSE(Checked(form, RadioButton4));
    EXPECT_FALSE(Checked(form, Ver2003));
    EXPECT_TRUE(Checked(form, VerOther));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    // The form can be found a moment before its first control takes the focus.
    WaitForWindow(
        [&] {
            GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
            return gui.hwndFocus;
        },
        5000);
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, FindControl(form, BitBtn1));

    PostMessageW(FindControl(form, BitBtn2), BM_CLICK, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerWindow, KeysAndChoicesBehaveAsDesigned) {
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    HWND edit = FindControl(form, Edit1);

    // Tab walks the tab order, entering each radio group at its checked
    // button, and comes back round.
    const DWORD thread = GetWindowThreadProcessId(form, nullptr);
    auto focus = [thread] {
        GUITHREADINFO gui{};
        gui.cbSize = sizeof(gui);
        GetGUIThreadInfo(thread, &gui);
        return gui.hwndFocus;
    };
    // The form can be found a moment before its first control takes the focus.
    WaitForWindow([&] { return focus(); }, 5000);
    ASSERT_EQ(focus(), FindControl(form, BitBtn1));
    for (int next : {Edit1, BitBtn2, Button1, RadioButton2, VerOther, BitBtn1}) {
        HWND before = focus();
        PostMessageW(before, WM_KEYDOWN, VK_TAB, 0);
        WaitForWindow([&] { return focus() != before ? before : nullptr; }, 5000);
        EXPECT_EQ(focus(), FindControl(form, next)) << "after Tab, expected control " << next;
    }

    // Typing into the folder field changes nothing.
    PostMessageW(edit, WM_CHAR, L'x', 0);
    // Esc does nothing: no cancel button, no box, the window stays.
    PostMessageW(FindControl(form, BitBtn1), WM_KEYDOWN, VK_ESCAPE, 0);
    Sleep(500);
    EXPECT_EQ(WindowText(edit), L"C:\\");
    EXPECT_TRUE(IsWindow(form));
    EXPECT_FALSE(process.TopLevel(L"#32770"));

    // Two independent radio groups.
    SendMessageW(FindControl(form, RadioButton4), BM_CLICK, 0, 0);
    SendMessageW(FindControl(form, RadioButton1), BM_CLICK, 0, 0);
    EXPECT_TRUE(Checked(form, RadioButton1));
    for (int id : {RadioButton2, RadioButton3, RadioButton4})
        EXPECT_FALSE(Checked(form, id));
    EXPECT_TRUE(Checked(form, VerOther));
    SendMessageW(FindControl(form, Ver2003), BM_CLICK, 0, 0);
    EXPECT_TRUE(Checked(form, Ver2003));
    EXPECT_FALSE(Checked(form, VerOther));
    EXPECT_TRUE(Checked(form, RadioButton1));

    // Alt+З (lower case, as typed) presses "&Закрыть", which ends the program.
    PostMessageW(edit, WM_SYSCHAR, L'з', 1 << 29);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerWindow, CaptionCloseBoxEndsTheProgram) {
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerWindow, FolderChooserGivesThePathOrTheEmptyTextOnCancel) {
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    PostMessageW(FindControl(form, Button1), BM_CLICK, 0, 0);
    HWND browser = WaitForWindow([&]() -> HWND {
        HWND box = process.TopLevel(L"#32770");
        return box && box != form ? box : nullptr;
    });
    ASSERT_TRUE(browser);
    bool titleShown = false;
    for (HWND c = GetWindow(browser, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        titleShown = titleShown || WindowText(c) == L"Выберите каталог";
    EXPECT_TRUE(titleShown);
    PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    WaitForWindow([&] { return IsWindow(browser) ? nullptr : form; });
    Sleep(200);
    EXPECT_EQ(WindowText(FindControl(form, Edit1)), L"");

    // Choosing an item: its file-system path, without a trailing backslash.
    PostMessageW(FindControl(form, Button1), BM_CLICK, 0, 0);
    browser = WaitForWindow([&]() -> HWND {
        HWND box = process.TopLevel(L"#32770");
        return box && box != form ? box : nullptr;
    });
    ASSERT_TRUE(browser);
    HWND tree = WaitForWindow([&]() -> HWND {
        HWND found = nullptr;
        EnumChildWindows(
            browser,
            [](HWND child, LPARAM data) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(child, cls, 64);
                if (std::wstring(cls) != L"SysTreeView32") return TRUE;
                *reinterpret_cast<HWND*>(data) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    });
    ASSERT_TRUE(tree);
    const LRESULT root = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_NE(root, 0);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, root); // the desktop
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    WaitForWindow([&] { return IsWindow(browser) ? nullptr : form; });
    Sleep(200);
    const std::wstring chosen = WindowText(FindControl(form, Edit1));
    EXPECT_FALSE(chosen.empty());
    EXPECT_NE(chosen.back(), L'\\') << Narrow(chosen);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(chosen))) << Narrow(chosen);

    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

// Every row of the payload table, from one window, as a user running the
// installer several times would; then the files and the registry.
TEST(InstallerWindow, InstallsEachChoice) {
    DeleteRegistration();
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);

    // Default choices and folder "C:\", started with Enter: a doubled backslash
    // in the joined paths.
    {
        const MessageBoxContent box = RunInstall(process, form, true);
        EXPECT_EQ(box.caption, L"Install");
        EXPECT_EQ(box.text, L"Успешно завершено!");
        EXPECT_FALSE(box.hasIcon);
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        ExpectPayloadFile(L"C:\\Pelorin.epf", L"SMS/EPF");
        ExpectPayloadFile(L"C:\\Nomvex.dll", L"SMS/DLL");
        ExpectPayloadFile(L"C:\\libeay32.dll", L"SMS_S/DLL");
        ExpectPayloadFile(L"C:\\ssleay32.dll", L"SMS_S1/DLL");
        // The files take the joined path; the class, its full form.
        EXPECT_EQ(RegistryDump(), ExpectedRegistry("C:\\Nomvex.dll"));
    }

    struct Row {
        int oneC;
        bool other;
        std::vector<std::pair<std::wstring, std::wstring>> files; // name, payload key
    };
    const std::vector<std::pair<std::wstring, std::wstring>> other = {
        {L"Nomvex.dll", L"SMS/DLL"},
        {L"libeay32.dll", L"SMS_S/DLL"},
        {L"ssleay32.dll", L"SMS_S1/DLL"}};
    const std::vector<std::pair<std::wstring, std::wstring>> old = {
        {L"Nomvex.dll", L"SMS/DLL"},
        {L"libeay32.dll", L"SMS_3/DLL"},
        {L"ssleay32.dll", L"SMS_31/DLL"}};
    auto with = [](std::pair<std::wstring, std::wstring> first, auto rest) {
        rest.insert(rest.begin(), first);
        return rest;
    };
    const Row rows[] = {
        {RadioButton1, true, with({L"Pelorin.ert", L"SMS/ERT"}, other)},
        {RadioButton1, false, with({L"Pelorin.ert", L"SMS/ERT"}, old)},
        {RadioButton2, true, with({L"Pelorin.epf", L"SMS/EPF"}, other)},
        {RadioButton2, false, with({L"Pelorin.epf", L"SMS/EPF"}, old)},
        {RadioButton3, true, with({L"Pelorin.epf", L"SMS/EP2"}, other)},
        {RadioButton3, false, with({L"Pelorin.epf", L"SMS/EP2"}, old)},
        {RadioButton4, true, {{L"Pelorin.epf", L"SMS/EP3"}}},
        {RadioButton4, false, {{L"Pelorin.epf", L"SMS/EP3"}}},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        const std::wstring folder = NewFolder(L"row" + std::to_wstring(index++));
        SendMessageW(FindControl(form, row.oneC), BM_CLICK, 0, 0);
        SendMessageW(FindControl(form, row.other ? VerOther : Ver2003), BM_CLICK, 0, 0);
        SendMessageW(FindControl(form, Edit1), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(folder.c_str()));
        const MessageBoxContent box = RunInstall(process, form, index % 2 == 0);
        EXPECT_EQ(box.text, L"Успешно завершено!");
        std::vector<std::wstring> expectedNames;
        for (const auto& [name, key] : row.files) {
            expectedNames.push_back(name);
            ExpectPayloadFile(folder + L"\\" + name, key);
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(FilesIn(folder), expectedNames);
        EXPECT_EQ(RegistryDump(), ExpectedRegistry(Narrow(ExpandedPath(folder + L"\\Nomvex.dll"))));
    }

    // A second run into the same folder with the other Windows choice
    // replaces both OpenSSL files.
    const std::wstring folder = g_settings.work + L"\\row2";
    SendMessageW(FindControl(form, RadioButton2), BM_CLICK, 0, 0);
    SendMessageW(FindControl(form, Ver2003), BM_CLICK, 0, 0);
    SendMessageW(FindControl(form, Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    EXPECT_EQ(RunInstall(process, form, false).text, L"Успешно завершено!");
    ExpectPayloadFile(folder + L"\\libeay32.dll", L"SMS_3/DLL");
    ExpectPayloadFile(folder + L"\\ssleay32.dll", L"SMS_31/DLL");

    // No named values anywhere: one value per key, and it is the default one.
    for (const auto& [key, values] : ExpectedRegistry("")) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle),
                  ERROR_SUCCESS);
        DWORD count = 0;
        RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(count, 1u) << Narrow(key);
        RegCloseKey(handle);
    }
    PostMessageW(FindControl(form, BitBtn2), BM_CLICK, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerWindow, ReportsFailuresAndStaysOpen) {
    InstallerProcess process(g_settings.installer, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    auto setFolder = [&](const std::wstring& folder) {
        SendMessageW(FindControl(form, Edit1), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(folder.c_str()));
    };

    // A folder that does not exist: nothing written, no registry entries.
    DeleteRegistration();
    const std::wstring missing = g_settings.work + L"\\no-such-folder";
    setFolder(missing);
    MessageBoxContent box = RunInstall(process, form, false);
    EXPECT_EQ(box.caption, L"Install");
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
    EXPECT_EQ(box.text, L"Cannot create file \"" + ExpandedPath(missing + L"\\Pelorin.epf") +
                            L"\". " + SystemText(ERROR_PATH_NOT_FOUND) + L".");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(missing)));
    EXPECT_TRUE(RegistryDump().empty());

    // The add-in held open by another process (as by a running 1C): the
    // processing file is replaced, the add-in untouched, nothing registered.
    const std::wstring busy = NewFolder(L"busy");
    {
        std::ofstream(std::filesystem::path(busy + L"\\Pelorin.epf")) << "old";
        std::ofstream(std::filesystem::path(busy + L"\\Nomvex.dll")) << "loaded";
    }
    HANDLE held = CreateFileW((busy + L"\\Nomvex.dll").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    setFolder(busy);
    box = RunInstall(process, form, false);
    CloseHandle(held);
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.text, L"Cannot create file \"" + ExpandedPath(busy + L"\\Nomvex.dll") + L"\". " +
                            SystemText(ERROR_SHARING_VIOLATION) + L".");
    ExpectPayloadFile(busy + L"\\Pelorin.epf", L"SMS/EPF");
    EXPECT_EQ(ReadFileBytes(busy + L"\\Nomvex.dll"),
              (std::vector<std::uint8_t>{'l', 'o', 'a', 'd', 'e', 'd'}));
    EXPECT_EQ(FilesIn(busy), (std::vector<std::wstring>{L"Nomvex.dll", L"Pelorin.epf"}));
    EXPECT_TRUE(RegistryDump().empty());

    // The window is still usable: the same folder now installs.
    EXPECT_EQ(RunInstall(process, form, true).text, L"Успешно завершено!");
    ExpectPayloadFile(busy + L"\\Nomvex.dll", L"SMS/DLL");
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerWindow, BuildLackingAResourceStopsAtThatStep) {
    DeleteRegistration();
    InstallerProcess process(g_settings.lackingInstaller, L"", g_settings.work);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    const std::wstring folder = NewFolder(L"lacking");
    SendMessageW(FindControl(form, Edit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    const MessageBoxContent box = RunInstall(process, form, false);
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.text, L"Resource DLL not found.");
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::wstring>{L"Nomvex.dll", L"Pelorin.epf", L"libeay32.dll"}));
    EXPECT_TRUE(RegistryDump().empty());
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

TEST(InstallerSilentMode, InstallsWithoutAWindowAndReportsByExitCode) {
    const std::wstring folder = NewFolder(L"silent");
    const std::wstring log = g_settings.work + L"\\silent.log";
    struct Row {
        std::wstring exe;
        std::wstring arguments;
        DWORD code;
        std::string logText;
    };
    const Row rows[] = {
        {g_settings.installer, L"/silent /dir=" + folder + L" /1c=8.2 /win=2003 /log=" + log, 0,
         "Успешно завершено!\r\n"},
        {g_settings.installer, L"/silent /dir=" + folder + L"\\missing /log=" + log, 3,
         "Cannot create file"},
        {g_settings.lackingInstaller,
         L"/silent /dir=" + NewFolder(L"silent-lacking") + L" /log=" + log, 2,
         "Resource DLL not found.\r\n"},
        {g_settings.installer, L"/silent /1c=9.0 /log=" + log, 1, "/1c must be"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.arguments));
        DeleteFileW(log.c_str());
        InstallerProcess process(row.exe, row.arguments, g_settings.work);
        EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(row.code));
        EXPECT_FALSE(process.TopLevel(L"TForm1"));
        const auto bytes = ReadFileBytes(log);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).rfind(row.logText, 0), 0u)
            << std::string(bytes.begin(), bytes.end());
    }
    ExpectPayloadFile(folder + L"\\Pelorin.epf", L"SMS/EP2");
    ExpectPayloadFile(folder + L"\\libeay32.dll", L"SMS_3/DLL");
}

// The InprocServer32 value as the registry holds it.
std::string RegisteredLibrary() {
    const auto keys = RegistryDump();
    const auto found = keys.find(std::wstring(kClassKey) + L"\\InprocServer32");
    if (found == keys.end() || found->second.empty()) return {};
    const std::string& line = found->second.front(); // "REG_SZ    <data>"
    return line.substr(line.find_first_not_of(' ', line.find(' ')));
}

// A relative folder (silent mode) or the empty text of a cancelled folder
// browser: the files go where the joined path leads, and the class names
// their full path, so no other program's current folder or drive decides
// which DLL it loads.
TEST(InstallerSilentMode, RegistersTheFullPathOfARelativeFolder) {
    DeleteRegistration();
    const std::wstring current = NewFolder(L"relative");
    const std::wstring folder = NewFolder(L"relative\\sub");
    InstallerProcess process(g_settings.installer, L"/silent /dir=sub /1c=8.1", current);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
    ExpectPayloadFile(folder + L"\\Nomvex.dll", L"SMS/DLL");
    EXPECT_EQ(RegisteredLibrary(), Narrow(ExpandedPath(folder + L"\\Nomvex.dll")));
    EXPECT_NE(RegisteredLibrary(), "sub\\Nomvex.dll");

    // 8.3 writes no library; its class still names a full path.
    DeleteRegistration();
    InstallerProcess again(g_settings.installer, L"/silent /dir=sub /1c=8.3", current);
    EXPECT_EQ(again.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(RegisteredLibrary(), Narrow(ExpandedPath(folder + L"\\Nomvex.dll")));
}

TEST(InstallerWindow, CancelledFolderBrowserInstallsAtTheDrivesRootWithItsFullPath) {
    DeleteRegistration();
    const std::wstring current = L"C:\\cwd-cancelled";
    std::filesystem::create_directories(std::filesystem::path(current));
    for (const wchar_t* name : {L"Pelorin.epf", L"Nomvex.dll", L"libeay32.dll", L"ssleay32.dll"})
        DeleteFileW((std::wstring(L"C:\\") + name).c_str());
    InstallerProcess process(g_settings.installer, L"", current);
    HWND form = process.WaitForForm();
    ASSERT_TRUE(form);
    PostMessageW(FindControl(form, Button1), BM_CLICK, 0, 0);
    HWND browser = WaitForWindow([&]() -> HWND {
        HWND box = process.TopLevel(L"#32770");
        return box && box != form ? box : nullptr;
    });
    ASSERT_TRUE(browser);
    PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    WaitForWindow([&] { return IsWindow(browser) ? nullptr : form; });
    Sleep(200);
    ASSERT_EQ(WindowText(FindControl(form, Edit1)), L"");

    EXPECT_EQ(RunInstall(process, form, false).text, L"Успешно завершено!");
    ExpectPayloadFile(L"C:\\Pelorin.epf", L"SMS/EPF");
    ExpectPayloadFile(L"C:\\Nomvex.dll", L"SMS/DLL");
    EXPECT_TRUE(FilesIn(current).empty());
    EXPECT_EQ(RegisteredLibrary(), "C:\\Nomvex.dll") << "not \"\\Nomvex.dll\"";
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(process.WaitForExit(), std::optional<DWORD>(0));
}

} // namespace
} // namespace nomvex::installer::testing

// Arguments after GoogleTest's own: --installer=<exe> --lacking=<exe>
// --work=<folder> --payloads=<list of TYPE/NAME=file lines>; or, for the
// screenshot, --wait-for-window=<exe> / --close-window=<exe>.
int main(int argc, char** argv) {
    using namespace nomvex::installer::testing;
    testing::InitGoogleTest(&argc, argv);
    // Screenshot helpers: wait until an installer window shows, or close it.
    if (argc == 2 &&
        (std::string(argv[1]) == "--wait-for-window" || std::string(argv[1]) == "--close-window")) {
        HWND form = WaitForWindow([] {
            HWND w = FindWindowW(L"TForm1", nullptr);
            return w && IsWindowVisible(w) ? w : nullptr;
        });
        if (!form) return 1;
        if (std::string(argv[1]) == "--close-window")
            PostMessageW(form, WM_CLOSE, 0, 0);
        else
            Sleep(500); // let it finish painting
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = arg.substr(arg.find('=') + 1);
        if (arg.rfind("--installer=", 0) == 0) g_settings.installer = WindowsPath(value);
        if (arg.rfind("--lacking=", 0) == 0) g_settings.lackingInstaller = WindowsPath(value);
        if (arg.rfind("--work=", 0) == 0) g_settings.work = WindowsPath(value);
        if (arg.rfind("--payloads=", 0) == 0) {
            std::ifstream list(std::filesystem::path(WindowsPath(value)));
            std::string line;
            while (std::getline(list, line)) {
                const auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                g_settings.payloads[WindowsPath(line.substr(0, eq))] =
                    WindowsPath(line.substr(eq + 1));
            }
        }
    }
    // Keys were converted as paths: restore their slash.
    std::map<std::wstring, std::wstring> keys;
    for (auto& [key, file] : g_settings.payloads) {
        std::wstring k = key;
        std::replace(k.begin(), k.end(), L'\\', L'/');
        keys[k] = file;
    }
    g_settings.payloads = keys;
    std::filesystem::create_directories(std::filesystem::path(g_settings.work));
    return RUN_ALL_TESTS();
}
