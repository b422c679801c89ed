// The system's text for an error code (Windows only).
#pragma once

#include "text/utf.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace nomvex::http::windows {

inline std::string errorText(DWORD code) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text) {
        out = nomvex::text::toUtf8(std::wstring_view(text, length));
        while (!out.empty() &&
               (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
            out.pop_back();
    }
    if (text) LocalFree(text);
    return out + " (" + std::to_string(code) + ")";
}

} // namespace nomvex::http::windows
