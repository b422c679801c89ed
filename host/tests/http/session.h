// Runs a script in a session with the files and HTTP services, its temporary
// folder and trust store given by the test; placeholders in the script and in
// the expectations ("{tmp}", "{port}"...) are replaced first.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "bsl/core/generation.h"
#include "platform/http/trust_store.h"
#include "script_harness.h"

namespace bsl::http::test {

using Placeholders = std::map<std::string, std::string>;

std::string fill(std::string text, const Placeholders& values);

bsl::test::Outcome runInSession(const std::string& source, const std::filesystem::path& tempFolder,
                                std::shared_ptr<TrustStore> store = nullptr,
                                Generation generation = Generation::V83,
                                size_t maxItems = HostSettings().maxItems);

// A table row: the script, what it prints (lines joined by '\n') or the error.
struct ScriptCase {
    const char* name;
    const char* source;
    const char* expected;
    const char* error = nullptr;
    Generation generation = Generation::V83;
};

void PrintTo(const ScriptCase& c, std::ostream* os);

} // namespace bsl::http::test
