// The installer's one action: write the chosen payloads into the folder,
// register the add-in's class and report success.
#pragma once

#include "InstallFailure.h"
#include "Seams.h"

#include <optional>
#include <string>

namespace nomvex::installer {

// The three choices as the window holds them: the folder text and the
// checked state of each radio button.
struct InstallInputs {
    std::wstring folder = L"C:\\";
    bool checked77 = false;   // RadioButton1
    bool checked81 = true;    // RadioButton2
    bool checked82 = false;   // RadioButton3
    bool checked83 = false;   // RadioButton4
    bool otherWindows = true; // VerOther; otherwise the "Server 2003" pair
};

inline constexpr wchar_t kCompletionMessage[] = L"Успешно завершено!";

class InstallProcedure {
public:
    InstallProcedure(const PayloadSource& payloads, FileWriter& files, RegistryWriter& registry,
                     MessageDisplay& display)
        : payloads_(payloads), files_(files), registry_(registry), display_(display) {}

    // Runs every step; the first failure throws InstallFailure and leaves
    // whatever earlier steps wrote in place.
    void Run(const InstallInputs& inputs);

    // Run, with a failure shown as an error message (the period rule
    // applied); returns the failure's kind, or nothing on success.
    std::optional<FailureKind> RunAndReport(const InstallInputs& inputs);

    // Writes the payload (type, name) byte for byte to path; returns the
    // full path of the file written.
    std::wstring SaveResourceToFile(const std::wstring& type, const std::wstring& name,
                                    const std::wstring& path);

private:
    void RegisterAddIn(const std::wstring& libraryPath);

    const PayloadSource& payloads_;
    FileWriter& files_;
    RegistryWriter& registry_;
    MessageDisplay& display_;
};

} // namespace nomvex::installer
