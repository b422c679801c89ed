#include "platform/infobase/objects/metadata_objects.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/objects/references.h"

namespace bsl::infobase {
namespace {

// ---- ОписаниеТипов ------------------------------------------------------------

class TypeDescriptionObject : public Object {
public:
    explicit TypeDescriptionObject(std::vector<const TypeInfo*> types) : types_(std::move(types)) {}
    static const ClassInfo& cls() {
        static ClassInfo c("ОписаниеТипов", "TypeDescription");
        static bool described = [] {
            c.function<TypeDescriptionObject>("Типы", "Types", 0, 0,
                                              [](TypeDescriptionObject& d, Interpreter&, Args) {
                                                  std::vector<Value> out;
                                                  for (const TypeInfo* t : d.types_)
                                                      out.push_back(Value::type(*t));
                                                  return makeArray(std::move(out));
                                              })
                .function<TypeDescriptionObject>(
                    "СодержитТип", "ContainsType", 1, 1,
                    [](TypeDescriptionObject& d, Interpreter&, Args a) {
                        if (!a[0].isType()) badArgument(0);
                        for (const TypeInfo* t : d.types_)
                            if (t == &a[0].asType()) return Value::boolean(true);
                        return Value::boolean(false);
                    });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

private:
    std::vector<const TypeInfo*> types_;
};

const TypeInfo* lookUpType(Interpreter& in, const Str& name) {
    Str trimmed = name;
    while (!trimmed.empty() && isBlank(trimmed.back()))
        trimmed.pop_back();
    while (!trimmed.empty() && isBlank(trimmed.front()))
        trimmed.erase(0, 1);
    const TypeInfo* t = in.globals().findType(foldName(trimmed));
    if (!t) raise(u("Тип не определен (") + trimmed + U")");
    return t;
}

// Новый ОписаниеТипов("Строка, СправочникСсылка.Клиенты") or (Массив типов);
// qualifiers are not kept.
Value makeTypeDescription(Interpreter& in, Args a) {
    std::vector<const TypeInfo*> types;
    if (given(a, 0)) {
        if (a[0].isString()) {
            Str list = a[0].asString();
            size_t start = 0;
            for (;;) {
                size_t comma = list.find(U',', start);
                types.push_back(lookUpType(in, list.substr(start, comma - start)));
                if (comma == Str::npos) break;
                start = comma + 1;
            }
        } else if (a[0].isObject() && dynamic_cast<TypeDescriptionObject*>(a[0].asObject().get())) {
            return a[0];
        } else {
            for (const Value& t : arrayItems(a[0])) {
                if (!t.isType()) badArgument(0);
                types.push_back(&t.asType());
            }
        }
    }
    return Value::object(std::make_shared<TypeDescriptionObject>(std::move(types)));
}

// ---- metadata objects -----------------------------------------------------------

class MetadataObject;
using MetadataList = std::vector<std::shared_ptr<MetadataObject>>;

// One class for every kind of metadata object: what a kind lacks is absent
// from its class (kinds share member descriptions).
enum class MetaKind {
    Configuration,
    Catalog,
    Register,
    Enumeration,
    Attribute,
    TabularSection,
    EnumValue,
    Dimension,
    Resource
};

class MetadataCollection : public Object {
public:
    explicit MetadataCollection(MetadataList items) : items_(std::move(items)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    Value getIndexed(const Value& key) override;
    std::unique_ptr<Iterator> iterate() override;
    bool isFilled() const override { return !items_.empty(); }
    Value find(const Str& name);
    const MetadataList& items() const { return items_; }

private:
    MetadataList items_;
};

class MetadataObject : public Object {
public:
    MetadataObject(MetaKind kind, Str name, Str synonym, Str fullName)
        : kind_(kind), name_(std::move(name)), synonym_(std::move(synonym)),
          fullName_(std::move(fullName)) {}
    const ClassInfo& classInfo() const override;
    Str presentation() const override { return fullName_; }
    bool getDynamic(const Str& folded, Value& out) override {
        // Метаданные.Справочники.Клиенты and the like
        for (auto& [key, collection] : collections_)
            if (key == folded) {
                out = collection;
                return true;
            }
        return false;
    }

    MetaKind kind_;
    Str name_, synonym_, fullName_;
    bool hierarchical_ = false;
    Value type_;                                     // ОписаниеТипов of a field
    std::vector<std::pair<Str, Value>> collections_; // folded name -> collection

    void addCollection(const char* ru, const char* en, MetadataList items) {
        Value v = Value::object(std::make_shared<MetadataCollection>(std::move(items)));
        collections_.emplace_back(foldName(u(ru)), v);
        collections_.emplace_back(foldName(u(en)), v);
    }
};

const ClassInfo& MetadataCollection::cls() {
    static ClassInfo c("КоллекцияОбъектовМетаданных", "MetadataObjectCollection");
    static bool described = [] {
        c.function<MetadataCollection>("Количество", "Count", 0, 0,
                                       [](MetadataCollection& m, Interpreter&, Args) {
                                           return num(int64_t(m.items_.size()));
                                       })
            .function<MetadataCollection>(
                "Найти", "Find", 1, 1,
                [](MetadataCollection& m, Interpreter&, Args a) { return m.find(strArg(a, 0)); })
            .function<MetadataCollection>(
                "Получить", "Get", 1, 1,
                [](MetadataCollection& m, Interpreter&, Args a) { return m.getIndexed(a[0]); });
        return true;
    }();
    (void)described;
    return c;
}

Value MetadataCollection::find(const Str& name) {
    for (auto& item : items_)
        if (sameName(item->name_, name)) return Value::object(item);
    return Value();
}

bool MetadataCollection::getDynamic(const Str& folded, Value& out) {
    out = find(folded);
    return !out.isUndefined();
}

Value MetadataCollection::getIndexed(const Value& key) {
    if (key.isString()) {
        Value v = find(key.asString());
        if (v.isUndefined()) raise(u("Поле объекта не обнаружено (") + key.asString() + U")");
        return v;
    }
    if (!key.isNumber()) badArgument(0);
    auto i = key.asNumber().truncate().toInt64();
    if (!i || *i < 0 || size_t(*i) >= items_.size())
        raise("Индекс находится за границами диапазона");
    return Value::object(items_[size_t(*i)]);
}

std::unique_ptr<Iterator> MetadataCollection::iterate() {
    return makeIterator(std::static_pointer_cast<MetadataCollection>(shared_from_this()),
                        [](MetadataCollection& m, size_t i, Value& out) {
                            if (i >= m.items_.size()) return false;
                            out = Value::object(m.items_[i]);
                            return true;
                        });
}

void describeCommon(ClassInfo& c) {
    c.function<MetadataObject>(
         "Имя", "Name", 0, 0,
         [](MetadataObject& m, Interpreter&, Args) { return Value::string(m.name_); })
        .function<MetadataObject>(
            "ПолноеИмя", "FullName", 0, 0,
            [](MetadataObject& m, Interpreter&, Args) { return Value::string(m.fullName_); })
        .function<MetadataObject>("Представление", "Presentation", 0, 0,
                                  [](MetadataObject& m, Interpreter&, Args) {
                                      return Value::string(m.synonym_.empty() ? m.name_
                                                                              : m.synonym_);
                                  })
        .property<MetadataObject>("Синоним", "Synonym",
                                  [](MetadataObject& m) { return Value::string(m.synonym_); })
        // The platform's scripts read the name as a property (Реквизит.Имя).
        .property<MetadataObject>("Имя", "Name",
                                  [](MetadataObject& m) { return Value::string(m.name_); });
}

const ClassInfo& classFor(MetaKind kind) {
    auto make = [](const char* ru, const char* en, bool typed, bool hierarchical) {
        auto c = std::make_unique<ClassInfo>(ru, en);
        describeCommon(*c);
        if (typed)
            c->property<MetadataObject>("Тип", "Type", [](MetadataObject& m) { return m.type_; });
        if (hierarchical)
            c->property<MetadataObject>("Иерархический", "Hierarchical", [](MetadataObject& m) {
                return Value::boolean(m.hierarchical_);
            });
        return c;
    };
    static const std::unique_ptr<ClassInfo> classes[] = {
        make("ОбъектМетаданныхКонфигурация", "ConfigurationMetadataObject", false, false),
        make("ОбъектМетаданных: Справочник", "MetadataObject: Catalog", false, true),
        make("ОбъектМетаданных: РегистрСведений", "MetadataObject: InformationRegister", false,
             false),
        make("ОбъектМетаданных: Перечисление", "MetadataObject: Enum", false, false),
        make("ОбъектМетаданных: Реквизит", "MetadataObject: Attribute", true, false),
        make("ОбъектМетаданных: ТабличнаяЧасть", "MetadataObject: TabularSection", false, false),
        make("ОбъектМетаданных: ЗначениеПеречисления", "MetadataObject: EnumValue", false, false),
        make("ОбъектМетаданных: Измерение", "MetadataObject: Dimension", true, false),
        make("ОбъектМетаданных: Ресурс", "MetadataObject: Resource", true, false),
    };
    return *classes[static_cast<int>(kind)];
}

const ClassInfo& MetadataObject::classInfo() const {
    return classFor(kind_);
}

// ---- building the tree --------------------------------------------------------------

class Builder {
public:
    Builder(Interpreter& in, Infobase& ib) : in_(in), ib_(ib) {}

    Value typeOf(const TypeDescription& d) {
        std::vector<const TypeInfo*> types;
        const Configuration& c = ib_.configuration();
        ScriptTypes& st = scriptTypes(ib_);
        for (const FieldType& t : d.types) {
            switch (t.kind) {
            case FieldType::Kind::String:
                types.push_back(&types::String);
                break;
            case FieldType::Kind::Number:
                types.push_back(&types::Number);
                break;
            case FieldType::Kind::Date:
                types.push_back(&types::Date);
                break;
            case FieldType::Kind::Boolean:
                types.push_back(&types::Boolean);
                break;
            case FieldType::Kind::CatalogRef:
                types.push_back(
                    &st.catalogRef(size_t(c.findCatalog(t.target) - c.catalogs.data())).type());
                break;
            case FieldType::Kind::EnumRef:
                types.push_back(
                    &st.enumRef(size_t(c.findEnumeration(t.target) - c.enumerations.data()))
                         .type());
                break;
            }
        }
        (void)in_;
        return Value::object(std::make_shared<TypeDescriptionObject>(std::move(types)));
    }

    MetadataList fields(const std::vector<Attribute>& attrs, MetaKind kind, const Str& owner,
                        const char* kindName) {
        MetadataList out;
        for (const Attribute& a : attrs) {
            auto m = std::make_shared<MetadataObject>(kind, a.name, a.synonym,
                                                      owner + u(kindName) + a.name);
            m->type_ = typeOf(a.type);
            out.push_back(m);
        }
        return out;
    }

    std::shared_ptr<MetadataObject> root() {
        const Configuration& c = ib_.configuration();
        auto root = std::make_shared<MetadataObject>(MetaKind::Configuration, c.name, c.name,
                                                     u("Конфигурация.") + c.name);
        MetadataList catalogs, registers, enums;
        for (const Catalog& cat : c.catalogs) {
            Str full = u("Справочник.") + cat.name;
            auto m =
                std::make_shared<MetadataObject>(MetaKind::Catalog, cat.name, cat.synonym, full);
            m->hierarchical_ = cat.hierarchical;
            m->addCollection("Реквизиты", "Attributes",
                             fields(cat.attributes, MetaKind::Attribute, full, ".Реквизит."));
            MetadataList sections;
            for (const TabularSection& ts : cat.tabularSections) {
                Str tsFull = full + u(".ТабличнаяЧасть.") + ts.name;
                auto t = std::make_shared<MetadataObject>(MetaKind::TabularSection, ts.name,
                                                          ts.synonym, tsFull);
                t->addCollection("Реквизиты", "Attributes",
                                 fields(ts.attributes, MetaKind::Attribute, tsFull, ".Реквизит."));
                sections.push_back(t);
            }
            m->addCollection("ТабличныеЧасти", "TabularSections", std::move(sections));
            catalogs.push_back(m);
        }
        for (const InformationRegister& r : c.registers) {
            Str full = u("РегистрСведений.") + r.name;
            auto m = std::make_shared<MetadataObject>(MetaKind::Register, r.name, r.synonym, full);
            m->addCollection("Измерения", "Dimensions",
                             fields(r.dimensions, MetaKind::Dimension, full, ".Измерение."));
            m->addCollection("Ресурсы", "Resources",
                             fields(r.resources, MetaKind::Resource, full, ".Ресурс."));
            m->addCollection("Реквизиты", "Attributes",
                             fields(r.attributes, MetaKind::Attribute, full, ".Реквизит."));
            registers.push_back(m);
        }
        for (const Enumeration& e : c.enumerations) {
            Str full = u("Перечисление.") + e.name;
            auto m =
                std::make_shared<MetadataObject>(MetaKind::Enumeration, e.name, e.synonym, full);
            MetadataList values;
            for (const EnumerationValue& v : e.values)
                values.push_back(
                    std::make_shared<MetadataObject>(MetaKind::EnumValue, v.name, v.synonym,
                                                     full + u(".ЗначениеПеречисления.") + v.name));
            m->addCollection("ЗначенияПеречисления", "EnumValues", std::move(values));
            enums.push_back(m);
        }
        root->addCollection("Справочники", "Catalogs", std::move(catalogs));
        root->addCollection("РегистрыСведений", "InformationRegisters", std::move(registers));
        root->addCollection("Перечисления", "Enums", std::move(enums));
        return root;
    }

private:
    Interpreter& in_;
    Infobase& ib_;
};

} // namespace

void registerMetadata(Interpreter& in, const std::shared_ptr<Infobase>& ib) {
    const Configuration& c = ib->configuration();
    ScriptTypes& st = scriptTypes(*ib);
    for (size_t i = 0; i < c.catalogs.size(); ++i) {
        in.globals().addType(st.catalogRef(i).type());
        in.globals().addType(st.catalogSelection(i).type());
        in.globals().addType(st.catalogManager(i).type());
    }
    for (size_t i = 0; i < c.enumerations.size(); ++i) {
        in.globals().addType(st.enumRef(i).type());
        in.globals().addType(st.enumManager(i).type());
    }
    for (size_t i = 0; i < c.registers.size(); ++i) {
        in.globals().addType(st.registerSelection(i).type());
        in.globals().addType(st.registerManager(i).type());
    }
    in.globals().addType(TypeDescriptionObject::cls().type(), makeTypeDescription);
    Value root = Value::object(Builder(in, *ib).root());
    in.globals().addProperty(
        GlobalProperty{u("Метаданные"), u("Metadata"), [root](Interpreter&) { return root; }});
}

} // namespace bsl::infobase
