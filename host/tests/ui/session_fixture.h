// Runs a BSL snippet as a scripted session: the person's answers given in
// advance, what they saw read back from the transcript.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "bsl/lang/interpreter.h"
#include "platform/ui/execution_side.h"

namespace bsl::test {

struct SessionOutcome {
    nlohmann::json events;    // the transcript
    std::string error;        // the script error's text, empty when none
    std::string sessionError; // the SessionError's text, empty when none
    bool answersLeft = false;
};

struct SessionOptions {
    Generation generation = Generation::V83;
    ui::Side side = ui::Side::Client;
};

// `answers` is the JSON array of the scripted person's answers. The module
// sees itself as ЭтотОбъект (a module notifications can call back); pending
// notifications run after its body, as after an event handler.
SessionOutcome runSession(const std::string& source, const std::string& answers = "[]",
                          SessionOptions options = {});

// One case of a table: the snippet, the answers and what the person saw
// (the transcript as JSON), or the error that ends it.
struct SessionCase {
    const char* name;
    const char* source;
    const char* answers;
    const char* events;                 // JSON array; null when only the error is checked
    const char* error = nullptr;        // script error text
    const char* sessionError = nullptr; // a part of the SessionError's text
};

void PrintTo(const SessionCase& c, std::ostream* os);
// Checks one case against runSession's outcome.
void expectCase(const SessionCase& c, SessionOptions options = {});

} // namespace bsl::test
