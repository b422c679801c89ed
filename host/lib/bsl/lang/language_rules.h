// The rules of the language that the lexer and the parser follow, chosen once
// per generation from the table of generations: which words are keywords,
// which date literal and preprocessor instructions exist, whether methods are
// known before their definition, what ВызватьИсключение takes.
#pragma once

#include "bsl/core/generation.h"
#include "bsl/lang/token.h"

namespace bsl {

struct LanguageRules {
    Generation generation = Generation::V83;
    bool regions = true;        // #Область
    bool preprocessorIf = true; // #Если
    bool directives = true;     // &НаКлиенте
    bool dayFirstDates = false; // '31.01.2024' and '31.01.24' instead of '20240131'
    bool loadFromFile = false;  // #ЗагрузитьИзФайла is known (and refused)
    bool onePass = false;       // a method is known from its definition or Далее on
    bool raiseWithText = true;  // ВызватьИсключение "текст"
    bool booleanType = true;    // Истина, Ложь and comparisons as Булево

    static LanguageRules of(Generation g);
    // The keyword of a folded identifier, if the generation has it.
    bool keyword(const Str& folded, Keyword& out) const;
};

} // namespace bsl
