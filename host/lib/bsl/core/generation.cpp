#include "bsl/core/generation.h"

#include <unordered_map>

namespace bsl {
namespace {

// The one table of what came when. 7.7 is the oldest generation, so a row
// since 8.1 is what the 7.7 dialect lacks.
struct Since {
    NameKind kind;
    const char* nameRu;
    const char* nameEn;
    Generation since;
};

constexpr NameKind G = NameKind::Global, K = NameKind::Keyword, D = NameKind::Directive;

const Since kSince[] = {
    {K, "Каждого", "Each", Generation::V81},
    {K, "Из", "In", Generation::V81},
    {K, "Новый", "New", Generation::V81},
    {K, "Истина", "True", Generation::V81},
    {K, "Ложь", "False", Generation::V81},
    {K, "Неопределено", "Undefined", Generation::V81},
    {K, "Null", "Null", Generation::V81},
    {D, "НаКлиенте", "AtClient", Generation::V82},
    {D, "НаСервере", "AtServer", Generation::V82},
    {D, "НаСервереБезКонтекста", "AtServerNoContext", Generation::V82},
    {D, "НаКлиентеНаСервереБезКонтекста", "AtClientAtServerNoContext", Generation::V82},
    {D, "НаКлиентеНаСервере", "AtClientAtServer", Generation::V82},
    {G, "СтрНайти", "StrFind", Generation::V83},
    {G, "СтрРазделить", "StrSplit", Generation::V83},
    {G, "СтрСоединить", "StrConcat", Generation::V83},
    {G, "СтрШаблон", "StrTemplate", Generation::V83},
    {G, "СтрНачинаетсяС", "StrStartsWith", Generation::V83},
    {G, "СтрЗаканчиваетсяС", "StrEndsWith", Generation::V83},
    {G, "СтрСравнить", "StrCompare", Generation::V83},
    {G, "ХранилищеОбщихНастроек", "CommonSettingsStorage", Generation::V82},
    {G, "СообщениеПользователю", "UserMessage", Generation::V82},
    {G, "СтандартныйПериод", "StandardPeriod", Generation::V82},
    {G, "ВариантСтандартногоПериода", "StandardPeriodVariant", Generation::V82},
    {G, "ДиалогРедактированияСтандартногоПериода", "StandardPeriodEditDialog", Generation::V82},
    {G, "ОписаниеОповещения", "NotifyDescription", Generation::V83},
    {G, "ВыполнитьОбработкуОповещения", "ExecuteNotifyProcessing", Generation::V83},
    {G, "ПоказатьВопрос", "ShowQueryBox", Generation::V83},
    {G, "ПоказатьПредупреждение", "ShowMessageBox", Generation::V83},
    {G, "ПоказатьВводСтроки", "ShowInputString", Generation::V83},
    {G, "ПоказатьВводЧисла", "ShowInputNumber", Generation::V83},
    {G, "ПоказатьВводДаты", "ShowInputDate", Generation::V83},
    {G, "ЗащищенноеСоединениеOpenSSL", "OpenSSLSecureConnection", Generation::V82},
    {G, "СертификатКлиентаФайл", "FileClientCertificate", Generation::V82},
    {G, "СертификатыУдостоверяющихЦентровФайл", "FileCertificationAuthorityCertificates",
     Generation::V82},
    {G, "HTTPЗапрос", "HTTPRequest", Generation::V83},
    {G, "HTTPОтвет", "HTTPResponse", Generation::V83},
    {G, "HTTPСоединение", "HTTPConnection", Generation::V81},
    {G, "ИнтернетПрокси", "InternetProxy", Generation::V81},
    {G, "ПолучитьФорму", "GetForm", Generation::V82},
};

bool atLeast(Generation g, Generation since) {
    return static_cast<int>(g) >= static_cast<int>(since);
}

// Directives came all at once: the generation of the earliest is when they came.
Generation directivesSince() {
    Generation first = Generation::V83;
    for (const Since& s : kSince)
        if (s.kind == NameKind::Directive && !atLeast(s.since, first)) first = s.since;
    return first;
}

Generation featureSince(Feature f) {
    switch (f) {
    case Feature::Regions:
        return Generation::V83;
    case Feature::CompileDirectives:
        return directivesSince();
    }
    return Generation::V83;
}

using SinceTable = std::unordered_map<Str, Generation>;

const SinceTable& sinceByName(NameKind kind) {
    static const auto tables = [] {
        std::unordered_map<int, SinceTable> t;
        for (const Since& s : kSince) {
            SinceTable& names = t[static_cast<int>(s.kind)];
            names.emplace(foldName(fromUtf8(s.nameRu)), s.since);
            names.emplace(foldName(fromUtf8(s.nameEn)), s.since);
        }
        return t;
    }();
    static const SinceTable none;
    auto it = tables.find(static_cast<int>(kind));
    return it == tables.end() ? none : it->second;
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
    return atLeast(g, featureSince(f));
}

std::optional<Generation> nameSince(NameKind kind, const Str& foldedName) {
    const SinceTable& t = sinceByName(kind);
    auto it = t.find(foldedName);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

bool hasName(Generation g, NameKind kind, const Str& foldedName) {
    auto since = nameSince(kind, foldedName);
    return !since || atLeast(g, *since);
}

bool hasGlobalName(Generation g, const Str& foldedName) {
    return hasName(g, NameKind::Global, foldedName);
}

} // namespace bsl
