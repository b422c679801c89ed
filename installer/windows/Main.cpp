/*
 * Builds the installer's only form from the layout table and turns its events into installer
 * actions. The constructor creates the window and its controls, and WindowProc routes messages to
 * Handle, which sends button notifications on to OnCommand. A click on the run button reads the
 * controls into an InstallInputs and hands it to an InstallProcedure with the payloads, file
 * writer and registry writer given at construction. The group boxes are subclassed because the
 * radio buttons inside them talk to their parent and not to the form.
 */
#include "Main.h"

#include "BrowseForFolder.h"
#include "Glyphs.h"
#include "Win32Seams.h"
#include "text/utf.h"

#include <stdexcept>
#include <string>

namespace nomvex::installer {

namespace {

// Together with the procedure's address this identifies the subclass, so adding and removing it
// must use the same value.
constexpr UINT_PTR kGroupBoxSubclassId = 1;

// Call it directly after the failed function, since another system call may replace the last
// error.
[[noreturn]] void ThrowLastError(const std::string& what) {
    throw std::runtime_error(what + " failed with error " + std::to_string(GetLastError()));
}

// Falls back to the design value of 96 when there is no screen context or the reported value is
// not positive, so scaling never works with zero.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ControlClass ClassOf(const ControlLayout& layout) {
    switch (layout.kind) {
    case ControlKind::Label:
        return {L"STATIC", SS_LEFT, 0};
    case ControlKind::ReadOnlyEdit:
        return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::PushButton:
        return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::DefaultGlyphButton:
        return {L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::GlyphButton:
        return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::GroupBox:
        // WS_EX_CONTROLPARENT lets the dialog manager step into the box, so that Tab and the arrow
        // keys reach the radio buttons inside.
        return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case ControlKind::Radio:
        // WS_GROUP on the first button marks where arrow keys and automatic unchecking begin. Only
        // the checked button is a tab stop, so Tab stops once per group.
        return {L"BUTTON",
                static_cast<DWORD>(BS_AUTORADIOBUTTON | (layout.startsGroup ? WS_GROUP : 0) |
                                   (layout.checked ? WS_TABSTOP : 0)),
                0};
    }
    throw std::logic_error("control kind without a window class");
}

} // namespace

// The checks allow for a constructor that failed partway, when some of these were not created yet.
FormResources::~FormResources() {
    if (font) DeleteObject(font);
    if (okGlyphs) ImageList_Destroy(okGlyphs);
    if (closeGlyphs) ImageList_Destroy(closeGlyphs);
}

TForm1::TForm1(HINSTANCE instance, HWND owner, const PayloadSource& payloads, FileWriter& files,
               RegistryWriter& registry)
    : instance_(instance), payloads_(payloads), files_(files), registry_(registry),
      dpi_(ScreenDpi()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TForm1::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class brush given as a system colour must be the colour's index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClassName;
    if (!RegisterClassExW(&windowClass)) ThrowLastError("RegisterClassEx TForm1");

    // A tool window: narrow caption with a close box, fixed size.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    // The layout gives the client area, so the frame is worked out around it. At 144 dpi the
    // client area of 408 by 124 becomes 612 by 186.
    RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // For a popup the parent argument sets the owner. The last argument reaches WindowProc with
    // WM_NCCREATE and ties the window to this object.
    window_ = CreateWindowExW(exStyle, kFormClassName, kFormCaption, style, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              owner, nullptr, instance, this);
    if (!window_) ThrowLastError("CreateWindowEx TForm1");
    CreateControls();
}

TForm1::~TForm1() {
    // The window and its controls go first, while the font and image lists they use still exist;
    // those members are released after this body. The window is usually gone already if the user
    // closed it, hence the IsWindow check.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    UnregisterClassW(kFormClassName, instance_);
}

int TForm1::Scaled(int pixels) const {
    // MulDiv rounds to the nearest pixel: 21 at 144 dpi is 31.5 and becomes 32.
    return MulDiv(pixels, dpi_, kDesignDpi);
}

void TForm1::CreateControls() {
    // A negative height asks for character height without the internal leading. Eight points at 96
    // dpi are 10.67 pixels, rounded to 11.
    resources_.font = CreateFontW(-MulDiv(kFontPoints, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontName);
    if (!resources_.font) ThrowLastError("CreateFont");
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(resources_.font), FALSE);

    // The pixel art grows only in whole steps: 144 dpi keeps scale 1, and both 192 and 240 dpi
    // give 2.
    const int glyphScale = dpi_ >= 2 * kDesignDpi ? dpi_ / kDesignDpi : 1;
    resources_.okGlyphs = MakeButtonGlyphs(Glyph::CheckMark, glyphScale);
    resources_.closeGlyphs = MakeButtonGlyphs(Glyph::OpenDoor, glyphScale);

    for (const ControlLayout& layout : kFormControls) {
        const ControlClass kind = ClassOf(layout);
        // A group box must stand before its radio buttons in the table, otherwise at() throws
        // because the parent is not yet in the map.
        HWND parent = layout.parent == 0 ? window_ : controls_.at(layout.parent);
        HWND control = CreateWindowExW(
            kind.exStyle, kind.className, layout.caption, WS_CHILD | WS_VISIBLE | kind.style,
            Scaled(layout.left), Scaled(layout.top), Scaled(layout.width), Scaled(layout.height),
            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_, nullptr);
        if (!control) ThrowLastError("CreateWindowEx for control " + std::to_string(layout.id));
        controls_[layout.id] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(resources_.font), FALSE);

        if (layout.kind == ControlKind::GroupBox) {
            // Radio buttons notify their parent, the group box; pass that on.
            SetWindowSubclass(control, &TForm1::GroupBoxProc, kGroupBoxSubclassId, 0);
        }
        if (layout.kind == ControlKind::Radio && layout.checked)
            SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        if (layout.kind == ControlKind::DefaultGlyphButton ||
            layout.kind == ControlKind::GlyphButton) {
            // The button uses the list without taking it over, so resources_ keeps it until the
            // form is destroyed.
            BUTTON_IMAGELIST glyphs{};
            glyphs.himl = layout.kind == ControlKind::DefaultGlyphButton ? resources_.okGlyphs
                                                                         : resources_.closeGlyphs;
            glyphs.margin = RECT{Scaled(4), 0, 0, 0};
            glyphs.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
            SendMessageW(control, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&glyphs));
        }
    }
}

void TForm1::Show(int showCommand) {
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    // The run button comes first in the tab order, so it starts with the focus.
    SetFocus(Control(BitBtn1));
}

HWND TForm1::Control(ControlId id) const {
    return controls_.at(id);
}

bool TForm1::Checked(ControlId id) const {
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

InstallInputs TForm1::ReadInputs() const {
    InstallInputs inputs;
    HWND edit = Control(Edit1);
    std::wstring folder(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    folder.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, folder.data(), static_cast<int>(folder.size()))));
    inputs.folder = folder;
    inputs.checked77 = Checked(RadioButton1);
    inputs.checked81 = Checked(RadioButton2);
    inputs.checked82 = Checked(RadioButton3);
    inputs.checked83 = Checked(RadioButton4);
    inputs.otherWindows = Checked(VerOther);
    return inputs;
}

// The procedure and its display are made anew for each click, and the controls are read at that
// moment, so a second run uses the current choices. It all runs inside the message handler, so the
// form handles its next queued message only afterwards.
void TForm1::BitBtn1Click() {
    MessageBoxDisplay display(window_, kApplicationTitle);
    InstallProcedure procedure(payloads_, files_, registry_, display);
    procedure.RunAndReport(ReadInputs());
}

void TForm1::Button1Click() {
    const std::wstring folder = BrowseForFolder(L"Выберите каталог");
    // The user cannot type into this edit, so this is how a new folder gets to ReadInputs.
    SetWindowTextW(Control(Edit1), folder.c_str());
}

// True tells the message loop that the key is used up; false lets normal dialog handling go on.
// The first caption with a matching letter after its ampersand decides, and a disabled or hidden
// control counts as no match.
bool TForm1::PressMnemonic(wchar_t character) {
    // Matched here rather than by the dialog manager so that the lower-case
    // letter works too (Alt+З with or without Shift).
    const auto upper = [](wchar_t c) {
        wchar_t text[2] = {c, 0};
        CharUpperW(text);
        return text[0];
    };
    for (const ControlLayout& layout : kFormControls) {
        const std::wstring caption = layout.caption;
        const auto amp = caption.find(L'&');
        // Skips captions without an ampersand and those where it is the last character, so the
        // index below stays in range.
        if (amp == std::wstring::npos || amp + 1 >= caption.size()) continue;
        if (upper(caption[amp + 1]) != upper(character)) continue;
        HWND control = Control(layout.id);
        if (!IsWindowEnabled(control) || !IsWindowVisible(control)) return false;
        // A simulated click takes the same path through OnCommand as the mouse does.
        SendMessageW(control, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

void TForm1::OnCommand(int id, int notification) {
    if (notification != BN_CLICKED) return;
    switch (id) {
    case BitBtn1:
        BitBtn1Click();
        break;
    case BitBtn2:
        // Posted, so the button finishes handling its click before the window and the button
        // itself are destroyed.
        PostMessageW(window_, WM_CLOSE, 0, 0);
        break;
    case Button1:
        Button1Click();
        break;
    case RadioButton1:
    case RadioButton2:
    case RadioButton3:
    case RadioButton4:
    case Ver2003:
    case VerOther: {
        // Tab enters a radio group at its checked button.
        HWND clicked = Control(static_cast<ControlId>(id));
        HWND group = GetParent(clicked);
        // An automatic radio button has updated the group's check marks before it notifies, so the
        // loop only copies them into the tab stops. After a change from 8.1 to 8.3, RadioButton2
        // loses WS_TABSTOP and RadioButton4 gets it.
        for (HWND child = GetWindow(group, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
            const bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            SetWindowLongPtrW(child, GWL_STYLE,
                              checked ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP}));
        }
        break;
    }
    default:
        break; // Esc's IDCANCEL among others: nothing to do
    }
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case DM_GETDEFID:
        // IsDialogMessageW asks this to learn which button Enter presses. The form is not a real
        // dialog, so no dialog procedure would answer for it.
        return MAKELRESULT(BitBtn1, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Labels, group boxes and radio buttons on the button-face colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // This is a shared system brush and must not be deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
        // The focused control is remembered when the form loses activation and gets the focus back
        // on return. Default handling would focus the form itself and leave the keyboard without a
        // control. The run button stands in when nothing usable was remembered.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(window_, focus)) lastFocus_ = focus;
        } else {
            SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : Control(BitBtn1));
        }
        return 0;
    case WM_CLOSE:
        // Destroying the window brings WM_DESTROY, whose quit message ends the application's loop
        // with exit code 0.
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handle works with window_, so it is set here, before CreateWindowExW has returned. Messages
    // that arrive even earlier find no form and get default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm1*>(create->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return form->Handle(message, wParam, lParam);
    } catch (const std::exception& error) {
        // Nothing may unwind through the system's frames: anything the
        // procedure did not report itself is shown like its own failures,
        // and the window stays open.
        MessageBoxDisplay(window, kApplicationTitle)
            .showError(WithClosingPeriod(text::wideFromUtf8(error.what())));
        return 0;
    }
}

LRESULT CALLBACK TForm1::GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR) {
    // Radio buttons notify and ask for their colours through their parent,
    // the group box; the window answers for them.
    if (message == WM_COMMAND || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN)
        return SendMessageW(GetParent(window), message, wParam, lParam);
    // Themed radio buttons paint their parent's background behind them
    // first; a group box has no background brush of its own.
    if (message == WM_ERASEBKGND) {
        RECT area;
        GetClientRect(window, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
        // Reports the background as erased, so no default erasing follows.
        return 1;
    }
    // A subclass has to be removed before its window is gone; the message still goes on down the
    // chain afterwards.
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, &TForm1::GroupBoxProc, kGroupBoxSubclassId);
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace nomvex::installer
