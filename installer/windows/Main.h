// The installer window, TForm1: the three choices, the folder chooser and
// the run and close buttons.
#pragma once

#include "FormLayout.h"
#include "procedure/InstallProcedure.h"

#include <windows.h>

#include <commctrl.h>

#include <map>

namespace nomvex::installer {

// Owns a GDI object or an image list for the window's lifetime.
class FormResources {
public:
    FormResources() = default;
    ~FormResources();
    FormResources(const FormResources&) = delete;
    FormResources& operator=(const FormResources&) = delete;

    HFONT font = nullptr;
    HIMAGELIST okGlyphs = nullptr;
    HIMAGELIST closeGlyphs = nullptr;
};

class TForm1 {
public:
    TForm1(HINSTANCE instance, HWND owner, const PayloadSource& payloads, FileWriter& files,
           RegistryWriter& registry);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND handle() const { return window_; }
    void Show(int showCommand);

    // Runs the install procedure with the window's choices.
    void BitBtn1Click();
    // Lets the user pick the folder; a cancel empties the folder text.
    void Button1Click();

    // Presses a button for its keyboard mnemonic; false if none matches.
    bool PressMnemonic(wchar_t character);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);
    void CreateControls();
    HWND Control(ControlId id) const;
    bool Checked(ControlId id) const;
    InstallInputs ReadInputs() const;
    int Scaled(int pixels) const;

    HINSTANCE instance_;
    const PayloadSource& payloads_;
    FileWriter& files_;
    RegistryWriter& registry_;
    HWND window_ = nullptr;
    HWND lastFocus_ = nullptr;
    int dpi_ = kDesignDpi;
    std::map<int, HWND> controls_;
    FormResources resources_;
};

} // namespace nomvex::installer
