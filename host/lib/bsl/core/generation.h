// Which platform a script is written for: the language dialect (8.x or 7.7)
// and the platform generation. What came with which generation is kept in one
// table (generation.cpp): names, members of classes, language features and the
// most arguments a call takes. 7.7 is not a subset of 8.x, so a row says which
// generations have a thing (a set), not only since when.
#pragma once

#include <optional>
#include <string_view>

#include "bsl/core/text.h"

namespace bsl {

enum class Dialect { V8, V77 };
enum class Generation { V77 = 77, V81 = 81, V82 = 82, V83 = 83 };

// Every generation, oldest first.
inline constexpr Generation kGenerations[] = {Generation::V77, Generation::V81, Generation::V82,
                                              Generation::V83};

std::optional<Generation> parseGeneration(std::string_view text); // "7.7", "8.1", "8.2", "8.3"
std::string_view generationName(Generation g);                    // the same texts
Dialect dialectOf(Generation g);

// One value per generation, each named at construction: code that decides
// something by generation outside the table uses it (or byGeneration), so a
// generation added later cannot be forgotten silently.
template <class T> class PerGeneration {
public:
    constexpr PerGeneration(T v77, T v81, T v82, T v83)
        : v77_(v77), v81_(v81), v82_(v82), v83_(v83) {}
    constexpr const T& operator[](Generation g) const {
        switch (g) {
        case Generation::V77:
            return v77_;
        case Generation::V81:
            return v81_;
        case Generation::V82:
            return v82_;
        case Generation::V83:
            return v83_;
        }
        return v83_;
    }

private:
    T v77_, v81_, v82_, v83_;
};

template <class T> constexpr T byGeneration(Generation g, T v77, T v81, T v82, T v83) {
    return PerGeneration<T>(v77, v81, v82, v83)[g];
}

// A set of generations.
class Generations {
public:
    static constexpr Generations none() { return Generations(0); }
    static constexpr Generations all() { return Generations(kAll); }
    // g and every later generation; 7.7 is the oldest, so since(8.1) is 8.x.
    static constexpr Generations since(Generation g) {
        unsigned bits = 0;
        for (Generation x : kGenerations)
            if (static_cast<int>(x) >= static_cast<int>(g)) bits |= bit(x);
        return Generations(bits);
    }
    static constexpr Generations only(Generation g) { return Generations(bit(g)); }
    static constexpr Generations of(Dialect d) {
        return d == Dialect::V77 ? only(Generation::V77) : since(Generation::V81);
    }
    constexpr Generations operator|(Generations o) const { return Generations(bits_ | o.bits_); }
    constexpr bool has(Generation g) const { return (bits_ & bit(g)) != 0; }
    constexpr bool operator==(const Generations&) const = default;

private:
    static constexpr unsigned bit(Generation g) {
        switch (g) {
        case Generation::V77:
            return 1;
        case Generation::V81:
            return 2;
        case Generation::V82:
            return 4;
        case Generation::V83:
            return 8;
        }
        return 0;
    }
    static constexpr unsigned kAll = 15;
    constexpr explicit Generations(unsigned bits) : bits_(bits) {}
    unsigned bits_;
};

// Language features that not every generation has (the lexer's and the
// parser's rules are chosen from them once, lang/language_rules.h).
enum class Feature {
    Regions,            // #Область / #Region
    PreprocessorIf,     // #Если ... #КонецЕсли
    CompileDirectives,  // &НаКлиенте, &НаСервере, ...
    BooleanType,        // Булево values; without it a comparison is a number 1 or 0
    OnePassCompilation, // a method is known from its definition or its Далее declaration on
    RaiseWithText,      // ВызватьИсключение "текст"
    DayFirstDateLiteral, // 'ДД.ММ.ГГГГ' and 'ДД.ММ.ГГ' instead of 'ГГГГММДД[ччммсс]'
    LoadFromFile, // #ЗагрузитьИзФайла (known, and refused here: a module is one text)
};

bool hasFeature(Generation g, Feature f);

// The kinds of names the table knows.
enum class NameKind {
    Global,    // global functions and properties, and types for Новый and Тип()
    Keyword,   // words of the language
    Directive, // compilation directives, without the '&'
    Member, // a property or method of a class: "ИмяТипа.Член" (the type's Russian name)
};

// The generations that have a name (folded), when the table has a row for it.
// Member names are foldName(typeNameRu) + "." + foldName(member), see memberKey.
std::optional<Generations> generationsOf(NameKind kind, const Str& foldedName);
// Names not in the table are in every generation of every dialect.
bool hasName(Generation g, NameKind kind, const Str& foldedName);
bool hasGlobalName(Generation g, const Str& foldedName);
Str memberKey(const Str& typeNameRu, const Str& memberName);
// Whether a generation has a member of a class; members not in the table are
// wherever their class is. ClassInfo asks this once per member it describes.
Generations memberGenerations(const Str& typeNameRu, const Str& memberRu, const Str& memberEn);

// A generation that lacks a counted name. Count rows name every generation.
inline constexpr int kNotThere = -1;
// The most arguments a call of a name takes in a generation, when the table
// has a count row for it (a global function, a type's constructor for Новый,
// or a member "ИмяТипа.Член"); kNotThere where the generation lacks it.
// Registration applies these rows itself (GlobalContext, ClassInfo).
std::optional<int> mostArgs(Generation g, NameKind kind, const Str& foldedName);
// The count row of a member, all generations at once; null when none.
const PerGeneration<int>* memberArgCounts(const Str& typeNameRu, const Str& memberRu,
                                          const Str& memberEn);

} // namespace bsl
