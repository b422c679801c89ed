#include "session.h"

#include <ostream>

#include "platform/files/register_files.h"
#include "platform/http/register_http.h"

namespace bsl::http::test {

std::string fill(std::string text, const Placeholders& values) {
    for (const auto& [key, value] : values) {
        const std::string mark = "{" + key + "}";
        for (size_t at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

bsl::test::Outcome runInSession(const std::string& source, const std::filesystem::path& tempFolder,
                                std::shared_ptr<TrustStore> store, Generation generation,
                                size_t maxItems) {
    HostSettings settings;
    settings.generation = generation;
    settings.maxItems = maxItems;
    return bsl::test::runSnippet(source, settings, [&](Interpreter& in) {
        files::registerFiles(in, std::make_shared<files::TempFolder>(tempFolder));
        registerHttp(in, store);
    });
}

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace bsl::http::test
