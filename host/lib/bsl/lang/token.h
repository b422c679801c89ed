// Tokens of the built-in language.
#pragma once

#include <vector>

#include "bsl/core/date_time.h"
#include "bsl/core/decimal.h"
#include "bsl/core/text.h"

namespace bsl {

enum class TokenKind { End, Identifier, Keyword, Number, String, Date, Punct, Directive };

enum class Keyword {
    If,
    Then,
    ElsIf,
    Else,
    EndIf,
    For,
    Each,
    In,
    To,
    While,
    Do,
    EndDo,
    Procedure,
    EndProcedure,
    Function,
    EndFunction,
    Var,
    Export,
    Val,
    Return,
    Break,
    Continue,
    Try,
    Except,
    EndTry,
    Raise,
    New,
    And,
    Or,
    Not,
    True,
    False,
    Undefined,
    Null,
    Goto,
    Forward, // Далее: a method declared ahead of its body
    Context, // Контекст: the module's own context as a value
};

enum class Punct {
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semicolon,
    Dot,
    Question,
    Tilde,
    Colon,
};

struct Token {
    TokenKind kind = TokenKind::End;
    Keyword keyword = Keyword::If;
    Punct punct = Punct::Plus;
    Str text;   // identifier or directive as written; string literal value
    Str folded; // identifier folded for look-ups
    Decimal number;
    DateTime date;
    int line = 0;
    int column = 0;
};

} // namespace bsl
