// Errors of the XML objects' methods in the platform's form: the method's
// name, then the reason.
#pragma once

#include <string_view>

#include "bsl/core/errors.h"

namespace bsl::xml {

// "Ошибка при вызове метода контекста (Прочитать): <reason>".
[[noreturn]] void methodFailed(std::string_view method, const Str& reason);
[[noreturn]] inline void methodFailed(std::string_view method, std::string_view utf8Reason) {
    methodFailed(method, fromUtf8(utf8Reason));
}

} // namespace bsl::xml
