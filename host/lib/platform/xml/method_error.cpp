#include "platform/xml/method_error.h"

namespace bsl::xml {

void methodFailed(std::string_view method, const Str& reason) {
    raise(u("Ошибка при вызове метода контекста (") + fromUtf8(method) + u("): ") + reason);
}

} // namespace bsl::xml
