// Tokens of the query language. Keywords are bilingual and case-insensitive;
// `ПО` is one keyword for both BY and ON. Every token keeps its place in the
// query text so that errors point at it as the platform does: "{(3, 12)}: ...".
#pragma once

#include <vector>

#include "bsl/core/errors.h"
#include "bsl/core/text.h"

namespace bsl::infobase::query {

enum class Keyword {
    None,
    Select,
    Allowed,
    Distinct,
    Top,
    As,
    From,
    Where,
    Left,
    Right,
    Full,
    Inner,
    Outer,
    Join,
    By,
    And,
    Or,
    Not,
    In,
    Hierarchy,
    Is,
    Null,
    Like,
    Escape,
    Between,
    Union,
    All,
    Order,
    Desc,
    Asc,
    True,
    False,
    Undefined,
    Case,
    When,
    Then,
    Else,
    End,
    Group,
    Having,
    Into,
    Totals,
};

struct Token {
    enum class Kind { End, Word, Number, String, Parameter, Symbol };
    Kind kind = Kind::End;
    Keyword keyword = Keyword::None; // for words that are keywords
    Str text;   // as written; a string's value without quotes; a parameter's name without '&'
    Str folded; // words: the case-insensitive key
    TextPosition at;
};

// Splits a query text into tokens, the last one of kind End. Skips blanks,
// line breaks, `//` comments and the query builder's `{...}` extensions.
// Throws ScriptError with the position of a malformed token.
std::vector<Token> tokenizeQuery(StrView text);

} // namespace bsl::infobase::query
