// UTF-8 to windows-1251, the code page of every 7.7 text the report file
// holds. A character the code page has no form for is an error naming the
// source file and line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace nomvex::ert {

class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `origin` names the text in errors ("Module.txt"); `firstLine` is the line
// the text starts on in that file.
std::string toWindows1251(std::string_view utf8, std::string_view origin, int firstLine = 1);

// windows-1251 to UTF-8; the one byte the code page leaves undefined (0x98)
// is an error naming `origin`.
std::string fromWindows1251(std::string_view ansi, std::string_view origin);

} // namespace nomvex::ert
