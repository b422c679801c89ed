// Errors of a script: compile (syntax) errors and run-time errors. Both carry
// the module and the line once known, and a platform-like text.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "bsl/core/text.h"

namespace bsl {

// A place inside a text that a script handed to the platform (a query text),
// counted from 1 as the platform shows it: "{(3, 12)}: ...".
struct TextPosition {
    int line = 0;
    int column = 0;
};

class ScriptError : public std::exception {
public:
    explicit ScriptError(Str text) : text_(std::move(text)) {}
    // An error found in a handed-over text: the text reads "{(line, column)}: reason".
    ScriptError(const Str& reason, TextPosition where);

    // Where in the handed-over text, for errors made by the constructor above.
    const std::optional<TextPosition>& textPosition() const { return textPosition_; }

    const Str& text() const { return text_; }
    bool located() const { return located_; }
    const Str& module() const { return module_; }
    int line() const { return line_; }
    int column() const { return column_; }
    void locate(Str module, int line, int column = 0);

    // "{Модуль(12)}: Деление на 0", or "{Модуль(12,5)}: ..." for syntax errors.
    Str description() const;
    const char* what() const noexcept override;

private:
    Str text_;
    std::optional<TextPosition> textPosition_;
    Str module_;
    int line_ = 0;
    int column_ = 0;
    bool located_ = false;
    mutable std::string what_;
};

// Raised with a text in UTF-8 source form.
[[noreturn]] void raise(std::string_view utf8Text);
[[noreturn]] void raise(Str text);
// What a script sees when it asks for more memory than the host allows.
[[noreturn]] void raiseOutOfMemory();

} // namespace bsl
