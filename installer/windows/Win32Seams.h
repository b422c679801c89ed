// The installer's system boundary on Windows: its own resources, files
// created with CreateFile, keys under HKEY_CLASSES_ROOT, message boxes.
#pragma once

#include "procedure/Seams.h"

#include <windows.h>

namespace nomvex::installer {

class ResourcePayloads : public PayloadSource {
public:
    explicit ResourcePayloads(HMODULE module) : module_(module) {}
    std::optional<std::span<const std::byte>> find(std::wstring_view type,
                                                   std::wstring_view name) const override;

private:
    HMODULE module_;
};

class Win32Files : public FileWriter {
public:
    FileCreation create(const std::wstring& path) override;
    std::wstring fullPath(const std::wstring& path) const override;
};

class ClassesRootRegistry : public RegistryWriter {
public:
    std::unique_ptr<RegistryKey> createKey(const std::wstring& subkey) override;
};

// Message windows captioned with the application title.
class MessageBoxDisplay : public MessageDisplay {
public:
    MessageBoxDisplay(HWND owner, const wchar_t* caption) : owner_(owner), caption_(caption) {}
    void showError(const std::wstring& text) override;
    void showInformation(const std::wstring& text) override;

private:
    HWND owner_;
    const wchar_t* caption_;
};

// The system's text for an error code, as the system gives it.
std::wstring SystemErrorText(DWORD error);

} // namespace nomvex::installer
