/*
 * Creates the zero-sized application window, runs the message loop for the main form and passes
 * focus and close requests on to that form. The constructor makes the window, so that its handle
 * can serve as the form's owner; Run then links the two and shows both. The loop ends when the
 * form's destruction posts the quit message.
 */
#include "Application.h"

#include <stdexcept>
#include <string>

namespace nomvex::installer {

namespace {

constexpr wchar_t kApplicationClassName[] = L"NomvexInstallApplication";

} // namespace

Application::Application(HINSTANCE instance, const wchar_t* title) : instance_(instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Application::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.lpszClassName = kApplicationClassName;
    if (!RegisterClassExW(&windowClass))
        throw std::runtime_error("RegisterClassEx of the application window failed with error " +
                                 std::to_string(GetLastError()));

    // A visible window of no size: it gives the program its taskbar entry
    // while the tool-style main window, which it owns, has none.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    window_ = CreateWindowExW(0, kApplicationClassName, title,
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              x, y, 0, 0, nullptr, nullptr, instance, this);
    if (!window_)
        throw std::runtime_error("CreateWindowEx of the application window failed with error " +
                                 std::to_string(GetLastError()));
}

Application::~Application() {
    // The window goes before its class, because a class cannot be unregistered while a window of
    // it exists.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(kApplicationClassName, instance_);
}

int Application::Run(TForm1& mainForm, int showCommand) {
    mainForm_ = mainForm.handle();
    // Until this is stored WindowProc finds no object, and so no form, and handles messages
    // without one.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    // A request to start hidden is replaced, otherwise the user would have no window to work with.
    mainForm.Show(showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);

    MSG message{};
    // Stops on 0, the quit message, and on -1, an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Mnemonics are tried before IsDialogMessageW, which would otherwise process the Alt key
        // combination itself. A message it handles is already dispatched, so the loop must not
        // dispatch it again.
        const bool forForm = message.hwnd == mainForm_ || IsChild(mainForm_, message.hwnd);
        if (forForm && message.message == WM_SYSCHAR &&
            mainForm.PressMnemonic(static_cast<wchar_t>(message.wParam)))
            continue;
        // Tab, Enter (the default button), arrows within the radio groups.
        if (IsWindow(mainForm_) && IsDialogMessageW(mainForm_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The form's window is gone by now, and its handle must not be used by later messages.
    mainForm_ = nullptr;
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* app = reinterpret_cast<Application*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    HWND form = app ? app->mainForm_ : nullptr;
    switch (message) {
    case WM_SETFOCUS:
        // Activating the taskbar entry brings the main window (or the
        // message box it shows) forward.
        if (form && IsWindow(form)) {
            HWND target = GetLastActivePopup(form);
            // A modal message box disables the form, so the popup is activated then; an enabled
            // form is activated itself.
            SetActiveWindow(IsWindowEnabled(form) || !target ? form : target);
        }
        return 0;
    case WM_CLOSE:
        // The application window does not close itself. The form gets the request and ends the
        // loop through its own destruction.
        if (form && IsWindow(form)) PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace nomvex::installer
