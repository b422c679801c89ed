// System services on Windows.

#include "platform/com.h"
#include "platform/platform.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase; // this module's own base, from the linker

namespace {

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

} // namespace

namespace nomvex::platform {

std::u16string modulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase),
                                                buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size())
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string shortPathName(const std::u16string& path) {
    const DWORD needed = GetShortPathNameW(wide(path), nullptr, 0);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetShortPathNameW(wide(path), buffer.data(), needed);
    if (length == 0 || length >= needed) return path;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

char16_t userDecimalSeparator() {
    wchar_t buffer[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) < 2) return u'.';
    return static_cast<char16_t>(buffer[0]);
}

bool registrySetDefaultValue(const std::u16string& key, const std::u16string& value) {
    HKEY raw = nullptr;
    // Read and write access (0x2001F), as the registration has always asked for.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, wide(key), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
        return false;
    UniqueKey handle(raw);
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(handle.get(), nullptr, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide(value)), bytes) == ERROR_SUCCESS;
}

bool registryDeleteKey(const std::u16string& key) {
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, wide(key)) == ERROR_SUCCESS;
}

} // namespace nomvex::platform

namespace {

std::u16string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (length && buffer) text.assign(reinterpret_cast<const char16_t*>(buffer), length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    if (text.empty()) {
        text = u"код ошибки ";
        for (char c : std::to_string(code))
            text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

} // namespace

namespace nomvex::platform {

std::u16string testModeFile(const std::u16string& name) {
    return u"C:\\" + name;
}

bool writeFile(const std::u16string& path, std::string_view bytes, std::u16string& error) {
    HANDLE raw = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        error = systemMessage(GetLastError());
        return false;
    }
    std::unique_ptr<void, HandleCloser> file(raw);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            error = systemMessage(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace nomvex::platform
