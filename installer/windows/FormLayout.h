// The installer window's controls: their identifiers, kinds, captions,
// positions (pixels at 96 dpi, relative to the parent) and creation order,
// which is also the tab order.
#pragma once

namespace nomvex::installer {

// Control identifiers, named after the controls, in declaration order.
// None of them is IDCANCEL (2), so Esc finds no cancel button.
enum ControlId : int {
    BitBtn1 = 101,
    Label1,
    Edit1,
    BitBtn2,
    Button1,
    GroupBox1,
    RadioButton1,
    RadioButton2,
    RadioButton3,
    WinVersion,
    Ver2003,
    VerOther,
    RadioButton4,
};

enum class ControlKind {
    Label,
    ReadOnlyEdit,
    PushButton,
    DefaultGlyphButton,
    GlyphButton,
    GroupBox,
    Radio
};

struct ControlLayout {
    ControlId id;
    int parent; // 0: the window itself
    ControlKind kind;
    const wchar_t* caption;
    int left, top, width, height;
    bool startsGroup; // first radio button of its group
    bool checked;     // radio button checked at start
};

inline constexpr int kClientWidth = 408;
inline constexpr int kClientHeight = 124;
inline constexpr int kDesignDpi = 96;
inline constexpr wchar_t kFormClassName[] = L"TForm1";
inline constexpr wchar_t kFormCaption[] = L"Инсталлятор";
inline constexpr wchar_t kApplicationTitle[] = L"Install";
inline constexpr wchar_t kFontName[] = L"MS Sans Serif";
inline constexpr int kFontPoints = 8;

// Tab order first (BitBtn1, Edit1, BitBtn2, Button1, GroupBox1, WinVersion),
// each group box followed by its radio buttons; the label takes no focus.
inline constexpr ControlLayout kFormControls[] = {
    {BitBtn1, 0, ControlKind::DefaultGlyphButton, L"Запустить", 217, 95, 93, 25, false, false},
    {Edit1, 0, ControlKind::ReadOnlyEdit, L"C:\\", 7, 24, 351, 21, false, false},
    {BitBtn2, 0, ControlKind::GlyphButton, L"&Закрыть", 313, 95, 85, 25, false, false},
    {Button1, 0, ControlKind::PushButton, L"...", 364, 24, 25, 21, false, false},
    {GroupBox1, 0, ControlKind::GroupBox, L"Версия 1С", 8, 48, 217, 41, false, false},
    {RadioButton1, GroupBox1, ControlKind::Radio, L"7.7", 8, 16, 49, 17, true, false},
    {RadioButton2, GroupBox1, ControlKind::Radio, L"8.1", 56, 16, 49, 17, false, true},
    {RadioButton3, GroupBox1, ControlKind::Radio, L"8.2", 104, 16, 41, 17, false, false},
    {RadioButton4, GroupBox1, ControlKind::Radio, L"8.3", 151, 16, 49, 17, false, false},
    {WinVersion, 0, ControlKind::GroupBox, L"Версия Windows", 231, 48, 165, 41, false, false},
    {Ver2003, WinVersion, ControlKind::Radio, L"Server 2003", 8, 16, 82, 17, true, false},
    {VerOther, WinVersion, ControlKind::Radio, L"Другая", 96, 16, 62, 17, false, true},
    {Label1, 0, ControlKind::Label, L"Путь к распаковке файлов", 6, 8, 137, 13, false, false},
};

} // namespace nomvex::installer
