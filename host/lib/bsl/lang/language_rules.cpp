#include "bsl/lang/language_rules.h"

#include "bsl/lang/lexer.h"

namespace bsl {

LanguageRules LanguageRules::of(Generation g) {
    LanguageRules r;
    r.generation = g;
    r.regions = hasFeature(g, Feature::Regions);
    r.preprocessorIf = hasFeature(g, Feature::PreprocessorIf);
    r.directives = hasFeature(g, Feature::CompileDirectives);
    r.dayFirstDates = hasFeature(g, Feature::DayFirstDateLiteral);
    r.loadFromFile = hasFeature(g, Feature::LoadFromFile);
    r.onePass = hasFeature(g, Feature::OnePassCompilation);
    r.raiseWithText = hasFeature(g, Feature::RaiseWithText);
    r.booleanType = hasFeature(g, Feature::BooleanType);
    return r;
}

bool LanguageRules::keyword(const Str& folded, Keyword& out) const {
    return findKeyword(generation, folded, out);
}

} // namespace bsl
