// Runs BSL snippets for the conformance tables: what Сообщить printed, or the
// error's text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl::test {

struct Outcome {
    std::string output;      // Сообщить lines joined by '\n'
    std::string error;       // ScriptError::text(), empty when none
    std::string description; // ScriptError::description()
    int line = 0;
};

Outcome runSnippet(const std::string& source, Generation generation = Generation::V83,
                   const std::string& module = "Тест");
// With the host's settings and whatever the test registers before compiling.
Outcome runSnippet(const std::string& source, const HostSettings& settings,
                   const std::function<void(Interpreter&)>& prepare = {},
                   const std::string& module = "Тест");

// One conformance case: a module and what it prints or the error it raises.
struct Case {
    const char* name;
    const char* source;
    const char* expected; // output lines joined by '\n'
    const char* error = nullptr;
};

void PrintTo(const Case& c, std::ostream* os);

} // namespace bsl::test
