#include "script_harness.h"

#include <ostream>

namespace bsl::test {

Outcome runSnippet(const std::string& source, Generation generation, const std::string& module) {
    HostSettings settings;
    settings.generation = generation;
    return runSnippet(source, settings, {}, module);
}

Outcome runSnippet(const std::string& source, const HostSettings& settings,
                   const std::function<void(Interpreter&)>& prepare, const std::string& module) {
    Outcome out;
    std::vector<std::string> lines;
    try {
        Interpreter in(settings);
        in.services().provide(messagesTo([&](const Str& text) { lines.push_back(toUtf8(text)); }));
        in.services().provide(fixedClock(*DateTime::fromCivil({2024, 1, 31, 10, 30, 0})));
        registerStandardLibrary(in);
        if (prepare) prepare(in);
        auto m = in.instantiate(in.compile(fromUtf8(source), fromUtf8(module)));
        in.run(*m);
    } catch (const ScriptError& e) {
        out.error = toUtf8(e.text());
        out.description = toUtf8(e.description());
        out.line = e.line();
    }
    for (size_t i = 0; i < lines.size(); ++i)
        out.output += (i ? "\n" : "") + lines[i];
    return out;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

} // namespace bsl::test
