// What ends an install run early, and how its text reaches the user.
#pragma once

#include <stdexcept>
#include <string>

namespace nomvex::installer {

enum class FailureKind {
    ResourceNotFound,
    CannotCreateFile,
    StreamWrite,
    RegistryWrite,
};

class InstallFailure : public std::runtime_error {
public:
    InstallFailure(FailureKind kind, std::wstring text);
    FailureKind kind() const noexcept { return kind_; }
    const std::wstring& text() const noexcept { return text_; }

private:
    FailureKind kind_;
    std::wstring text_;
};

// A message as the error box shows it: a period is appended when the last
// character sorts after "." (a letter gets one, a quote or a period does not).
std::wstring WithClosingPeriod(const std::wstring& message);

// The system's error text without its trailing blanks, line breaks and periods.
std::wstring TrimSystemText(const std::wstring& text);

} // namespace nomvex::installer
