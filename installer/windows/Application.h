// The application object: the owner of the main window, titled with the
// application title so that the taskbar entry reads "Install", and the
// message loop.
#pragma once

#include "Main.h"

#include <windows.h>

namespace nomvex::installer {

class Application {
public:
    Application(HINSTANCE instance, const wchar_t* title);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    HWND handle() const { return window_; }

    // Shows the main window and runs until it closes; returns the exit code.
    int Run(TForm1& mainForm, int showCommand);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND mainForm_ = nullptr;
};

} // namespace nomvex::installer
