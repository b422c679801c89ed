#include "Win32Seams.h"

#include <algorithm>
#include <limits>

namespace nomvex::installer {

namespace {

class Win32File : public OutputFile {
public:
    explicit Win32File(HANDLE handle) : handle_(handle) {}
    ~Win32File() override { CloseHandle(handle_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    std::size_t write(const std::byte* data, std::size_t size) override {
        const DWORD request =
            static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!WriteFile(handle_, data, request, &written, nullptr)) return 0;
        return written;
    }

private:
    HANDLE handle_;
};

class ClassesRootKey : public RegistryKey {
public:
    explicit ClassesRootKey(HKEY key) : key_(key) {}
    ~ClassesRootKey() override { RegCloseKey(key_); }
    ClassesRootKey(const ClassesRootKey&) = delete;
    ClassesRootKey& operator=(const ClassesRootKey&) = delete;

    bool setDefaultValue(const std::wstring& value) override {
        // REG_SZ with its terminating zero.
        const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(key_, nullptr, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
    }

private:
    HKEY key_;
};

std::wstring FullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

} // namespace

std::wstring SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return L"System error " + std::to_wstring(error);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    return text;
}

std::optional<std::span<const std::byte>> ResourcePayloads::find(std::wstring_view type,
                                                                 std::wstring_view name) const {
    const std::wstring typeText(type);
    const std::wstring nameText(name);
    HRSRC info = FindResourceW(module_, nameText.c_str(), typeText.c_str());
    if (info == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, info);
    if (loaded == nullptr) return std::nullopt;
    const DWORD size = SizeofResource(module_, info);
    const void* data = LockResource(loaded);
    if (data == nullptr && size != 0) return std::nullopt;
    return std::span<const std::byte>(static_cast<const std::byte*>(data), size);
}

FileCreation Win32Files::create(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {nullptr, fullPath(path), SystemErrorText(error)};
    }
    return {std::make_unique<Win32File>(handle), fullPath(path), {}};
}

std::wstring Win32Files::fullPath(const std::wstring& path) const {
    return FullPathOf(path);
}

std::unique_ptr<RegistryKey> ClassesRootRegistry::createKey(const std::wstring& subkey) {
    HKEY key = nullptr;
    const LONG result =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return nullptr;
    return std::make_unique<ClassesRootKey>(key);
}

void MessageBoxDisplay::showError(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), caption_, MB_OK | MB_ICONERROR);
}

void MessageBoxDisplay::showInformation(const std::wstring& text) {
    MessageBoxW(owner_, text.c_str(), caption_, MB_OK);
}

} // namespace nomvex::installer
