#include "platform/infobase/v77/register_v77.h"

#include "bsl/stdlib/args.h"

namespace bsl::infobase::v77 {
namespace {

// One entry of the configuration as the 7.7 metadata shows it: a catalog,
// an enumeration, an attribute or an enumeration's value; a missing one
// answers Выбран() with 0 and empty texts.
struct Entry {
    bool exists = false;
    Str identifier, synonym;
    std::vector<Entry> children; // attributes of a catalog, values of an enumeration
};

Entry entryOf(const Catalog& c) {
    Entry e{true, c.name, c.synonym, {}};
    for (const Attribute& a : c.attributes)
        e.children.push_back(Entry{true, a.name, a.synonym, {}});
    return e;
}

Entry entryOf(const Enumeration& en) {
    Entry e{true, en.name, en.synonym, {}};
    for (const EnumerationValue& v : en.values)
        e.children.push_back(Entry{true, v.name, v.synonym, {}});
    return e;
}

// Справочник()/Реквизит()/Значение(): no argument counts, a number picks from
// 1, a text by identifier (case aside).
Value pick(const std::vector<Entry>& list, Args a, const std::function<Value(Entry)>& make) {
    if (!given(a, 0)) return num(static_cast<int64_t>(list.size()));
    if (a[0].isNumber()) {
        int64_t i = intArg(a, 0);
        return make(i >= 1 && static_cast<size_t>(i) <= list.size() ? list[size_t(i - 1)]
                                                                    : Entry{});
    }
    Str name = strArg(a, 0);
    for (const Entry& e : list)
        if (sameName(e.identifier, name)) return make(e);
    return make(Entry{});
}

class MetadataEntry : public Object {
public:
    MetadataEntry(Entry e, bool ofCatalog) : entry(std::move(e)), ofCatalog_(ofCatalog) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Str presentation() const override { return shown(); }
    Str shown() const { return entry.synonym.empty() ? entry.identifier : entry.synonym; }

    Value child(Args a, bool wantCatalog) {
        // Реквизит() belongs to catalogs, Значение() to enumerations.
        if (wantCatalog != ofCatalog_) raise("Метод объекта не обнаружен");
        return pick(entry.children, a, [](Entry e) {
            return Value::object(std::make_shared<MetadataEntry>(std::move(e), false));
        });
    }

    Entry entry;

private:
    bool ofCatalog_;
};

const ClassInfo& MetadataEntry::cls() {
    static ClassInfo c("ОбъектМетаданных", "MetadataObject");
    static bool described = [] {
        using M = MetadataEntry;
        c.property<M>("Идентификатор", "Identifier",
                      [](M& m) { return Value::string(m.entry.identifier); })
            .property<M>("Синоним", "Synonym", [](M& m) { return Value::string(m.entry.synonym); })
            .function<M>("Представление", "Presentation", 0, 0,
                         [](M& m, Interpreter&, Args) { return Value::string(m.shown()); })
            .function<M>("Выбран", "Selected", 0, 0,
                         [](M& m, Interpreter&, Args) { return num(m.entry.exists ? 1 : 0); })
            .function<M>("Реквизит", "Attribute", 0, 1,
                         [](M& m, Interpreter&, Args a) { return m.child(a, true); })
            .function<M>("Значение", "Value", 0, 1,
                         [](M& m, Interpreter&, Args a) { return m.child(a, false); });
        return true;
    }();
    (void)described;
    return c;
}

class Metadata : public Object {
public:
    explicit Metadata(const Configuration& config) {
        for (const Catalog& c : config.catalogs)
            catalogs.push_back(entryOf(c));
        for (const Enumeration& e : config.enumerations)
            enumerations.push_back(entryOf(e));
    }
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    std::vector<Entry> catalogs, enumerations;
};

const ClassInfo& Metadata::cls() {
    static ClassInfo c("Метаданные", "Metadata");
    static bool described = [] {
        using M = Metadata;
        c.function<M>("Справочник", "Reference", 0, 1, [](M& m, Interpreter&, Args a) {
             return pick(m.catalogs, a, [](Entry e) {
                 return Value::object(std::make_shared<MetadataEntry>(std::move(e), true));
             });
         }).function<M>("Перечисление", "Enum", 0, 1, [](M& m, Interpreter&, Args a) {
            return pick(m.enumerations, a, [](Entry e) {
                return Value::object(std::make_shared<MetadataEntry>(std::move(e), false));
            });
        });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace

void registerMetadata(Interpreter& in, const std::shared_ptr<Infobase>& ib) {
    Value metadata = Value::object(std::make_shared<Metadata>(ib->configuration()));
    in.globals().addProperty(GlobalProperty{u("Метаданные"), u("Metadata"),
                                            [metadata](Interpreter&) { return metadata; }});
}

} // namespace bsl::infobase::v77
