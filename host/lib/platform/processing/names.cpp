#include "platform/processing/names.h"

#include "bsl/core/text.h"

namespace bsl::processing {

bool isValidName(std::string_view utf8) {
    const Str name = fromUtf8(utf8);
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char32_t c = name[i];
        const bool ok = c == U'_' || isLetter(c) || (i > 0 && isDigit(c));
        if (!ok) return false;
    }
    return true;
}

void checkName(const XmlFile& file, const xmlNode* at, const std::string& name,
               const std::string& what) {
    if (!isValidName(name)) file.fail(at, "недопустимое имя (" + what + "): \"" + name + "\"");
}

void UniqueNames::add(const XmlFile& file, const xmlNode* at, const std::string& name,
                      const std::string& what) {
    checkName(file, at, name, what);
    if (!folded_.insert(foldName(fromUtf8(name))).second)
        file.fail(at, "имя не уникально (" + what + "): \"" + name + "\"");
}

} // namespace bsl::processing
