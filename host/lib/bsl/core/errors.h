// Errors of a script: compile (syntax) errors and run-time errors. Both carry
// the module and the line once known, and a platform-like text.
#pragma once

#include <exception>
#include <string>

#include "bsl/core/text.h"

namespace bsl {

class ScriptError : public std::exception {
public:
    explicit ScriptError(Str text) : text_(std::move(text)) {}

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
    Str module_;
    int line_ = 0;
    int column_ = 0;
    bool located_ = false;
    mutable std::string what_;
};

// Raised with a text in UTF-8 source form.
[[noreturn]] void raise(std::string_view utf8Text);
[[noreturn]] void raise(Str text);

} // namespace bsl
