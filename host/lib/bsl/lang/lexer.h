// Turns module text into tokens, applying the preprocessor (#Если, #Область)
// on the way. The dialect picks the keyword set; the generation decides which
// preprocessor instructions exist.
#pragma once

#include <unordered_set>
#include <vector>

#include "bsl/core/generation.h"
#include "bsl/lang/token.h"

namespace bsl {

struct LexerOptions {
    Generation generation = Generation::V83;
    // Preprocessor symbols that are true (folded), e.g. СЕРВЕР, КЛИЕНТ.
    std::unordered_set<Str> symbols;
};

// Throws ScriptError with line and column on malformed text.
std::vector<Token> tokenize(StrView source, const LexerOptions& options);

// The keyword of a folded identifier in the generation, if it is one.
bool findKeyword(Generation g, const Str& folded, Keyword& out);

} // namespace bsl
