#include "bsl/core/generation.h"

#include <unordered_map>

namespace bsl {
namespace {

// The one table of what came when.
struct Since {
    const char* nameRu;
    const char* nameEn;
    Generation since;
};

const Since kGlobalNamesSince[] = {
    {"СтрНайти", "StrFind", Generation::V83},
    {"СтрРазделить", "StrSplit", Generation::V83},
    {"СтрСоединить", "StrConcat", Generation::V83},
    {"СтрШаблон", "StrTemplate", Generation::V83},
    {"СтрНачинаетсяС", "StrStartsWith", Generation::V83},
    {"СтрЗаканчиваетсяС", "StrEndsWith", Generation::V83},
    {"СтрСравнить", "StrCompare", Generation::V83},
};

Generation featureSince(Feature f) {
    switch (f) {
    case Feature::Regions:
        return Generation::V83;
    case Feature::CompileDirectives:
        return Generation::V82;
    }
    return Generation::V83;
}

const std::unordered_map<Str, Generation>& sinceByName() {
    static const std::unordered_map<Str, Generation> table = [] {
        std::unordered_map<Str, Generation> t;
        for (const Since& s : kGlobalNamesSince) {
            t.emplace(foldName(fromUtf8(s.nameRu)), s.since);
            t.emplace(foldName(fromUtf8(s.nameEn)), s.since);
        }
        return t;
    }();
    return table;
}

} // namespace

std::optional<Generation> parseGeneration(std::string_view text) {
    if (text == "7.7") return Generation::V77;
    if (text == "8.1") return Generation::V81;
    if (text == "8.2") return Generation::V82;
    if (text == "8.3") return Generation::V83;
    return std::nullopt;
}

Dialect dialectOf(Generation g) {
    return g == Generation::V77 ? Dialect::V77 : Dialect::V8;
}

bool hasFeature(Generation g, Feature f) {
    if (dialectOf(g) != Dialect::V8) return false;
    return static_cast<int>(g) >= static_cast<int>(featureSince(f));
}

bool hasGlobalName(Generation g, const Str& foldedName) {
    auto it = sinceByName().find(foldedName);
    if (it == sinceByName().end()) return true;
    return static_cast<int>(g) >= static_cast<int>(it->second);
}

} // namespace bsl
