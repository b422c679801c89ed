#include "platform/files/infobase_folder.h"

#include <algorithm>

#include "bsl/stdlib/args.h"

namespace bsl::files {

void registerInfobaseFolder(Interpreter& in, const std::filesystem::path& folder) {
    std::string text = folder.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    if (text.empty() || text.back() != '\\') text += '\\';
    const Str shown = fromUtf8(text);
    defineFunction(in, "КаталогИБ", "IBDir", 0, 0,
                   [shown](Interpreter&, Args) { return Value::string(shown); });
}

} // namespace bsl::files
