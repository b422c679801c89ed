#include "bsl/core/generation.h"

#include <unordered_map>

namespace bsl {
namespace {

// ---- the one table of what came when -----------------------------------
// A name without a row is in every generation of every dialect.

struct NameRow {
    NameKind kind;
    const char* nameRu; // members: "ИмяТипа.Член"
    const char* nameEn; // members: the member's English name only
    Generations in;
};

constexpr NameKind G = NameKind::Global, K = NameKind::Keyword, D = NameKind::Directive,
                   M = NameKind::Member;
constexpr Generations V8 = Generations::of(Dialect::V8);
constexpr Generations Only77 = Generations::only(Generation::V77);
constexpr Generations Since82 = Generations::since(Generation::V82);
constexpr Generations Since83 = Generations::since(Generation::V83);

const NameRow kNames[] = {
    // words of the 8.x language that 7.7 does not have, and the other way round
    {K, "Каждого", "Each", V8},
    {K, "Из", "In", V8},
    {K, "Новый", "New", V8},
    {K, "Истина", "True", V8},
    {K, "Ложь", "False", V8},
    {K, "Неопределено", "Undefined", V8},
    {K, "Null", "Null", V8},
    {K, "Далее", "Forward", Only77},
    {K, "Контекст", "Context", Only77},
    {D, "НаКлиенте", "AtClient", Since82},
    {D, "НаСервере", "AtServer", Since82},
    {D, "НаСервереБезКонтекста", "AtServerNoContext", Since82},
    {D, "НаКлиентеНаСервереБезКонтекста", "AtClientAtServerNoContext", Since82},
    {D, "НаКлиентеНаСервере", "AtClientAtServer", Since82},
    {G, "СтрНайти", "StrFind", Since83},
    {G, "СтрРазделить", "StrSplit", Since83},
    {G, "СтрСоединить", "StrConcat", Since83},
    {G, "СтрШаблон", "StrTemplate", Since83},
    {G, "СтрНачинаетсяС", "StrStartsWith", Since83},
    {G, "СтрЗаканчиваетсяС", "StrEndsWith", Since83},
    {G, "СтрСравнить", "StrCompare", Since83},
    {G, "ХранилищеОбщихНастроек", "CommonSettingsStorage", Since82},
    {G, "СообщениеПользователю", "UserMessage", Since82},
    {G, "СтандартныйПериод", "StandardPeriod", Since82},
    {G, "ВариантСтандартногоПериода", "StandardPeriodVariant", Since82},
    {G, "ДиалогРедактированияСтандартногоПериода", "StandardPeriodEditDialog", Since82},
    {G, "ОписаниеОповещения", "NotifyDescription", Since83},
    {G, "ВыполнитьОбработкуОповещения", "ExecuteNotifyProcessing", Since83},
    {G, "ПоказатьВопрос", "ShowQueryBox", Since83},
    {G, "ПоказатьПредупреждение", "ShowMessageBox", Since83},
    {G, "ПоказатьВводСтроки", "ShowInputString", Since83},
    {G, "ПоказатьВводЧисла", "ShowInputNumber", Since83},
    {G, "ПоказатьВводДаты", "ShowInputDate", Since83},
    {G, "ЗащищенноеСоединениеOpenSSL", "OpenSSLSecureConnection", Since82},
    {G, "СертификатКлиентаФайл", "FileClientCertificate", Since82},
    {G, "СертификатыУдостоверяющихЦентровФайл", "FileCertificationAuthorityCertificates", Since82},
    {G, "HTTPЗапрос", "HTTPRequest", Since83},
    {G, "HTTPОтвет", "HTTPResponse", Since83},
    {G, "HTTPСоединение", "HTTPConnection", V8},
    {G, "ИнтернетПрокси", "InternetProxy", V8},
    {G, "ПолучитьФорму", "GetForm", Since82},
    // global names of one dialect that the other does not have (each dialect's
    // library registers its own; these rows keep them apart whoever registers).
    // A row whose English name is not known repeats the Russian one.
    {G, "СоздатьОбъект", "CreateObject", Only77},
    {G, "Симв", "Chr", Only77},
    {G, "КодСимв", "Asc", Only77},
    {G, "СтрКоличествоСтрок", "СтрКоличествоСтрок", Only77},
    {G, "ТипЗначения", "ValueType", Only77},
    {G, "ТипЗначенияСтр", "ValueTypeStr", Only77},
    {G, "ПустоеЗначение", "EmptyValue", Only77},
    {G, "ПолучитьПустоеЗначение", "GetEmptyValue", Only77},
    {G, "ТекущееВремя", "CurrentTime", Only77},
    {G, "РазделительСтрок", "РазделительСтрок", Only77},
    {G, "РазделительСтраниц", "РазделительСтраниц", Only77},
    {G, "СимволТабуляции", "СимволТабуляции", Only77},
    {G, "Символ", "Char", V8},
    {G, "КодСимвола", "CharCode", V8},
    {G, "СтрЧислоСтрок", "StrLineCount", V8},
    {G, "ТипЗнч", "TypeOf", V8},
    {G, "Символы", "Chars", V8},
    // the asynchronous forms of the dialogs came with 8.3
    {M, "СписокЗначений.ПоказатьВыборЭлемента", "ShowChooseItem", Since83},
    {M, "УправляемаяФорма.ПоказатьВыборИзСписка", "ShowChooseFromList", Since83},
    {M, "УправляемаяФорма.ПоказатьВыборИзМеню", "ShowChooseFromMenu", Since83},
    {M, "ДиалогРедактированияСтандартногоПериода.Показать", "Show", Since83},
};

// The most arguments a call takes, every generation named (kNotThere where
// the generation lacks the name).
struct CountRow {
    NameKind kind;
    const char* nameRu;
    const char* nameEn;
    PerGeneration<int> most;
};

const CountRow kCounts[] = {
    // (Сервер, Порт, Пользователь, Пароль, Прокси, Защищенное); 8.2 puts Таймаут and
    // ЗащищенноеСоединение after Прокси; 8.3 adds ИспользоватьАутентификациюОС.
    {G, "HTTPСоединение", "HTTPConnection", {kNotThere, 6, 7, 8}},
};

struct FeatureRow {
    Feature feature;
    Generations in;
};

const FeatureRow kFeatures[] = {
    {Feature::Regions, Since83},
    {Feature::PreprocessorIf, V8},
    {Feature::CompileDirectives, Since82},
    {Feature::BooleanType, V8},
    {Feature::OnePassCompilation, Only77},
    {Feature::RaiseWithText, V8},
    {Feature::DayFirstDateLiteral, Only77},
    {Feature::LoadFromFile, Only77},
};

// ---- look-ups ----------------------------------------------------------

Str folded(const char* utf8) {
    return foldName(fromUtf8(utf8));
}

// A member row's key for either of its names: "ТИП.ЧЛЕН".
Str rowKey(const NameRow& r, bool english) {
    if (r.kind != NameKind::Member) return folded(english ? r.nameEn : r.nameRu);
    Str ru = fromUtf8(r.nameRu);
    size_t dot = ru.find(U'.');
    Str type = ru.substr(0, dot);
    return memberKey(type, english ? fromUtf8(r.nameEn) : ru.substr(dot + 1));
}

template <class T> using ByName = std::unordered_map<Str, T>;

const ByName<Generations>& namesOf(NameKind kind) {
    static const auto tables = [] {
        std::unordered_map<int, ByName<Generations>> t;
        for (const NameRow& r : kNames) {
            ByName<Generations>& names = t[static_cast<int>(r.kind)];
            names.emplace(rowKey(r, false), r.in);
            names.emplace(rowKey(r, true), r.in);
        }
        return t;
    }();
    static const ByName<Generations> none;
    auto it = tables.find(static_cast<int>(kind));
    return it == tables.end() ? none : it->second;
}

const ByName<const PerGeneration<int>*>& countsOf(NameKind kind) {
    static const auto tables = [] {
        std::unordered_map<int, ByName<const PerGeneration<int>*>> t;
        for (const CountRow& r : kCounts) {
            auto& names = t[static_cast<int>(r.kind)];
            if (r.kind == NameKind::Member) {
                NameRow asName{r.kind, r.nameRu, r.nameEn, Generations::all()};
                names.emplace(rowKey(asName, false), &r.most);
                names.emplace(rowKey(asName, true), &r.most);
            } else {
                names.emplace(folded(r.nameRu), &r.most);
                names.emplace(folded(r.nameEn), &r.most);
            }
        }
        return t;
    }();
    static const ByName<const PerGeneration<int>*> none;
    auto it = tables.find(static_cast<int>(kind));
    return it == tables.end() ? none : it->second;
}

const PerGeneration<int>* countRow(NameKind kind, const Str& key) {
    const auto& t = countsOf(kind);
    auto it = t.find(key);
    return it == t.end() ? nullptr : it->second;
}

} // namespace

std::optional<Generation> parseGeneration(std::string_view text) {
    for (Generation g : kGenerations)
        if (text == generationName(g)) return g;
    return std::nullopt;
}

std::string_view generationName(Generation g) {
    return byGeneration<std::string_view>(g, "7.7", "8.1", "8.2", "8.3");
}

Dialect dialectOf(Generation g) {
    return byGeneration(g, Dialect::V77, Dialect::V8, Dialect::V8, Dialect::V8);
}

bool hasFeature(Generation g, Feature f) {
    for (const FeatureRow& r : kFeatures)
        if (r.feature == f) return r.in.has(g);
    return true;
}

std::optional<Generations> generationsOf(NameKind kind, const Str& foldedName) {
    const ByName<Generations>& t = namesOf(kind);
    auto it = t.find(foldedName);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

bool hasName(Generation g, NameKind kind, const Str& foldedName) {
    auto in = generationsOf(kind, foldedName);
    bool counted = true;
    if (auto most = mostArgs(g, kind, foldedName)) counted = *most != kNotThere;
    return (!in || in->has(g)) && counted;
}

bool hasGlobalName(Generation g, const Str& foldedName) {
    return hasName(g, NameKind::Global, foldedName);
}

Str memberKey(const Str& typeNameRu, const Str& memberName) {
    return foldName(typeNameRu) + U"." + foldName(memberName);
}

Generations memberGenerations(const Str& typeNameRu, const Str& memberRu, const Str& memberEn) {
    Generations in = Generations::all();
    if (auto g = generationsOf(NameKind::Member, memberKey(typeNameRu, memberRu)))
        in = *g;
    else if (auto e = generationsOf(NameKind::Member, memberKey(typeNameRu, memberEn)))
        in = *e;
    if (const PerGeneration<int>* most = memberArgCounts(typeNameRu, memberRu, memberEn)) {
        Generations counted = Generations::none();
        for (Generation g : kGenerations)
            if ((*most)[g] != kNotThere) counted = counted | Generations::only(g);
        Generations both = Generations::none();
        for (Generation g : kGenerations)
            if (in.has(g) && counted.has(g)) both = both | Generations::only(g);
        in = both;
    }
    return in;
}

std::optional<int> mostArgs(Generation g, NameKind kind, const Str& foldedName) {
    if (const PerGeneration<int>* most = countRow(kind, foldedName)) return (*most)[g];
    return std::nullopt;
}

const PerGeneration<int>* memberArgCounts(const Str& typeNameRu, const Str& memberRu,
                                          const Str& memberEn) {
    if (auto* r = countRow(NameKind::Member, memberKey(typeNameRu, memberRu))) return r;
    if (memberEn.empty()) return nullptr;
    return countRow(NameKind::Member, memberKey(typeNameRu, memberEn));
}

} // namespace bsl
