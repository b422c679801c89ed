#include "bsl/core/errors.h"

namespace bsl {

ScriptError::ScriptError(const Str& reason, TextPosition where) : textPosition_(where) {
    text_ = U"{(" + fromUtf8(std::to_string(where.line)) + U", " +
            fromUtf8(std::to_string(where.column)) + U")}: " + reason;
}

void ScriptError::locate(Str module, int line, int column) {
    module_ = std::move(module);
    line_ = line;
    column_ = column;
    located_ = true;
}

Str ScriptError::description() const {
    if (!located_) return text_;
    Str out;
    out.reserve(module_.size() + text_.size() + 24);
    out += U'{';
    out += module_;
    out += U'(';
    out += fromUtf8(std::to_string(line_));
    if (column_ > 0) {
        out += U',';
        out += fromUtf8(std::to_string(column_));
    }
    out += U")}: ";
    out += text_;
    return out;
}

const char* ScriptError::what() const noexcept {
    what_ = toUtf8(description());
    return what_.c_str();
}

void raise(std::string_view utf8Text) {
    throw ScriptError(fromUtf8(utf8Text));
}
void raise(Str text) {
    throw ScriptError(std::move(text));
}
void raiseOutOfMemory() {
    raise("Недостаточно памяти");
}

} // namespace bsl
