// Which platform a script is written for: the language dialect (8.x or 7.7)
// and the platform generation. What came with which generation is kept in one
// table (generation.cpp).
#pragma once

#include <optional>
#include <string_view>

#include "bsl/core/text.h"

namespace bsl {

enum class Dialect { V8, V77 };
enum class Generation { V77 = 77, V81 = 81, V82 = 82, V83 = 83 };

std::optional<Generation> parseGeneration(std::string_view text); // "8.1", "8.3", "7.7"
Dialect dialectOf(Generation g);

// Language features that a generation may lack.
enum class Feature {
    Regions,           // #Область / #Region
    CompileDirectives, // &НаКлиенте, &НаСервере, ...
};

bool hasFeature(Generation g, Feature f);

// The kinds of names the table of generations knows.
enum class NameKind {
    Global,    // global functions and properties
    Keyword,   // words of the language
    Directive, // compilation directives, without the '&'
};

// Whether a name (folded) is in the table as that kind, and since when.
std::optional<Generation> nameSince(NameKind kind, const Str& foldedName);
// Names not in the table are in every generation of every dialect.
bool hasName(Generation g, NameKind kind, const Str& foldedName);
// Global functions and properties that not every 8.x generation has.
bool hasGlobalName(Generation g, const Str& foldedName);

} // namespace bsl
