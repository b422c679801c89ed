#include "platform/infobase/objects/references.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/objects/managers.h"
#include "platform/infobase/storage.h"
#include "platform/infobase/v77/catalog_object.h"

namespace bsl::infobase {
namespace {

Str name(const char* prefix, const Str& objectName) {
    return u(prefix) + U"." + objectName;
}

const Catalog& catalogOf(const Reference& r) {
    const Catalog* c = r.catalog();
    if (!c) raise("Значение не является ссылкой на элемент справочника");
    return *c;
}

// Rows of an item's tabular section: read when the script asks for them.
class TabularSectionRow : public Object {
public:
    TabularSectionRow(const TabularSection& ts, std::shared_ptr<Infobase> ib, Value owner,
                      int64_t line, std::vector<SqlValue> values)
        : ts_(ts), ib_(std::move(ib)), owner_(std::move(owner)), line_(line),
          values_(std::move(values)) {}
    static const ClassInfo& cls() {
        static ClassInfo c("СтрокаТабличнойЧасти", "TabularSectionRow");
        static bool described = [] {
            c.property<TabularSectionRow>("НомерСтроки", "LineNumber", [](TabularSectionRow& r) {
                 return num(r.line_);
             }).property<TabularSectionRow>("Ссылка", "Ref", [](TabularSectionRow& r) {
                return r.owner_;
            });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        for (size_t i = 0; i < ts_.attributes.size(); ++i)
            if (foldName(ts_.attributes[i].name) == folded) {
                out = fromSql(*ib_, values_[i], ts_.attributes[i].type);
                return true;
            }
        return false;
    }
    Value getIndexed(const Value& key) override {
        Value out;
        if (key.isString() && getDynamic(foldName(key.asString()), out)) return out;
        raise(u("Поле объекта не обнаружено (") + bsl::presentation(key) + U")");
    }

private:
    const TabularSection& ts_;
    std::shared_ptr<Infobase> ib_;
    Value owner_;
    int64_t line_;
    std::vector<SqlValue> values_;
};

class TabularSectionObject : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ТабличнаяЧасть", "TabularSection");
        static bool described = [] {
            c.function<TabularSectionObject>("Количество", "Count", 0, 0,
                                             [](TabularSectionObject& t, Interpreter&, Args) {
                                                 return num(int64_t(t.rows.size()));
                                             });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    Value getIndexed(const Value& key) override {
        if (!key.isNumber()) badArgument(0);
        auto i = key.asNumber().truncate().toInt64();
        if (!i || *i < 0 || size_t(*i) >= rows.size())
            raise("Индекс находится за границами диапазона");
        return rows[size_t(*i)];
    }
    std::unique_ptr<Iterator> iterate() override {
        return makeIterator(std::static_pointer_cast<TabularSectionObject>(shared_from_this()),
                            [](TabularSectionObject& t, size_t i, Value& out) {
                                if (i >= t.rows.size()) return false;
                                out = t.rows[i];
                                return true;
                            });
    }
    bool isFilled() const override { return !rows.empty(); }
    std::vector<Value> rows;
};

Value readTabularSection(const Reference& ref, const TabularSection& ts) {
    auto table = std::make_shared<TabularSectionObject>();
    std::string sql = "SELECT _line";
    for (const Attribute& a : ts.attributes)
        sql += ", " + a.column;
    auto st = ref.infobase().database().prepare(sql + " FROM " + ts.table +
                                                " WHERE _owner = ?1 ORDER BY _line");
    st->bind(1, ref.id());
    Value owner = ref.infobase().reference(ref.id());
    while (st->step()) {
        std::vector<SqlValue> values;
        for (size_t i = 0; i < ts.attributes.size(); ++i)
            values.push_back(st->column(int(i) + 1));
        table->rows.push_back(Value::object(std::make_shared<TabularSectionRow>(
            ts, ref.infobasePtr(), owner, std::get<int64_t>(st->column(0)), std::move(values))));
    }
    return Value::object(table);
}

void describeCatalogRef(ClassInfo& c) {
    c.property<Reference>("Ссылка", "Ref",
                          [](Reference& r) { return r.infobase().reference(r.id()); });
    for (const char* field : {"Наименование", "Код", "ЭтоГруппа", "Родитель", "ПометкаУдаления"})
        c.addProperty(PropertyDef{u(field),
                                  {},
                                  [f = foldName(u(field))](Object& o) {
                                      Value out;
                                      catalogField(static_cast<Reference&>(o), f, out);
                                      return out;
                                  },
                                  {}});
    c.function<Reference>("Пустая", "IsEmpty", 0, 0, [](Reference& r, Interpreter&, Args) {
        return Value::boolean(isEmptyRef(r.id()));
    });
}

void describeEnumRef(ClassInfo& c) {
    c.function<Reference>("Пустая", "IsEmpty", 0, 0, [](Reference& r, Interpreter&, Args) {
        return Value::boolean(isEmptyRef(r.id()));
    });
}

} // namespace

ScriptTypes::ScriptTypes(const Configuration& config) {
    for (const Catalog& c : config.catalogs) {
        auto ref = std::make_unique<ClassInfo>(toUtf8(name("СправочникСсылка", c.name)),
                                               toUtf8(name("CatalogRef", c.name)));
        describeCatalogRef(*ref);
        catalogRefs_.push_back(std::move(ref));
        catalogSelections_.push_back(std::make_unique<ClassInfo>(
            toUtf8(name("СправочникВыборка", c.name)), toUtf8(name("CatalogSelection", c.name))));
        describeCatalogSelection(*catalogSelections_.back());
        catalogManagers_.push_back(std::make_unique<ClassInfo>(
            toUtf8(name("СправочникМенеджер", c.name)), toUtf8(name("CatalogManager", c.name))));
        describeCatalogManager(*catalogManagers_.back());
        catalogValues77_.push_back(std::make_unique<ClassInfo>(toUtf8(name("Справочник", c.name)),
                                                               toUtf8(name("Reference", c.name))));
        v77::describeCatalogValue(*catalogValues77_.back());
        catalogObjects77_.push_back(std::make_unique<ClassInfo>(toUtf8(name("Справочник", c.name)),
                                                                toUtf8(name("Reference", c.name))));
        v77::describeCatalogObject(*catalogObjects77_.back());
    }
    for (const Enumeration& e : config.enumerations) {
        auto ref = std::make_unique<ClassInfo>(toUtf8(name("ПеречислениеСсылка", e.name)),
                                               toUtf8(name("EnumRef", e.name)));
        describeEnumRef(*ref);
        enumRefs_.push_back(std::move(ref));
        enumManagers_.push_back(std::make_unique<ClassInfo>(
            toUtf8(name("ПеречислениеМенеджер", e.name)), toUtf8(name("EnumManager", e.name))));
        describeEnumManager(*enumManagers_.back());
        enumValues77_.push_back(std::make_unique<ClassInfo>(toUtf8(name("Перечисление", e.name)),
                                                            toUtf8(name("Enum", e.name))));
        v77::describeEnumValue(*enumValues77_.back());
        enumManagers77_.push_back(std::make_unique<ClassInfo>(toUtf8(name("Перечисление", e.name)),
                                                              toUtf8(name("Enum", e.name))));
        v77::describeEnumManager(*enumManagers77_.back());
    }
    for (const InformationRegister& r : config.registers) {
        registerSelections_.push_back(
            std::make_unique<ClassInfo>(toUtf8(name("РегистрСведенийВыборка", r.name)),
                                        toUtf8(name("InformationRegisterSelection", r.name))));
        describeRegisterSelection(*registerSelections_.back());
        registerManagers_.push_back(
            std::make_unique<ClassInfo>(toUtf8(name("РегистрСведенийМенеджер", r.name)),
                                        toUtf8(name("InformationRegisterManager", r.name))));
        describeRegisterManager(*registerManagers_.back());
    }
}

ScriptTypes& scriptTypes(Infobase& ib) {
    if (!ib.scriptTypes()) ib.scriptTypes() = std::make_shared<ScriptTypes>(ib.configuration());
    return *static_cast<ScriptTypes*>(ib.scriptTypes().get());
}

Value Infobase::reference(RefId id) {
    const Configuration& c = configuration();
    uint32_t code = refTypeCode(id);
    const ScriptTypes& types = infobase::scriptTypes(*this);
    switch (valuesDialect) {
    case Dialect::V8:
        if (const Catalog* cat = c.catalogByTypeCode(code))
            return Value::object(std::make_shared<Reference>(
                shared_from_this(), id, types.catalogRef(size_t(cat - c.catalogs.data()))));
        if (const Enumeration* e = c.enumerationByTypeCode(code))
            return Value::object(std::make_shared<Reference>(
                shared_from_this(), id, types.enumRef(size_t(e - c.enumerations.data()))));
        break;
    case Dialect::V77:
        if (const Catalog* cat = c.catalogByTypeCode(code))
            return v77::makeValue(shared_from_this(), id,
                                  types.catalogValue77(size_t(cat - c.catalogs.data())));
        if (const Enumeration* e = c.enumerationByTypeCode(code))
            return v77::makeValue(shared_from_this(), id,
                                  types.enumValue77(size_t(e - c.enumerations.data())));
        break;
    }
    raise("Неверная ссылка на объект информационной базы");
}

std::optional<RefId> referenceId(const Value& v) {
    if (!v.isObject()) return std::nullopt;
    if (auto* r = dynamic_cast<const Reference*>(v.asObject().get())) return r->id();
    return std::nullopt;
}

bool Reference::sameAs(const Object& other) const {
    auto* r = dynamic_cast<const Reference*>(&other);
    return r && r->id_ == id_ && r->ib_ == ib_;
}

Str Reference::presentation() const {
    if (isEmptyRef(id_)) return Str();
    if (const Enumeration* e = enumeration()) {
        size_t i = size_t(static_cast<uint64_t>(id_) & 0xffffffffu) - 1;
        return i < e->values.size() ? e->values[i].synonym : Str();
    }
    const CatalogRow& r = row();
    if (!r.exists) return u("<Объект не найден> (") + fromUtf8(std::to_string(id_)) + U")";
    return r.description;
}

std::string catalogRowColumns(const Catalog& c) {
    std::string sql = "_folder, _parent, _code, _description, _deleted";
    for (const Attribute& a : c.attributes)
        sql += ", " + a.column;
    return sql;
}

CatalogRow readCatalogRow(const Catalog& c, const SqlStatement& st, int first) {
    CatalogRow row;
    row.exists = true;
    auto integer = [&](int i) {
        SqlValue v = st.column(first + i);
        return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : 0;
    };
    auto text = [&](int i) {
        SqlValue v = st.column(first + i);
        return std::holds_alternative<std::string>(v) ? fromUtf8(std::get<std::string>(v)) : Str();
    };
    row.folder = integer(0) != 0;
    row.parent = integer(1);
    row.code = text(2);
    row.description = text(3);
    row.deleted = integer(4) != 0;
    for (size_t i = 0; i < c.attributes.size(); ++i)
        row.attributes.push_back(st.column(first + 5 + int(i)));
    return row;
}

const CatalogRow& Reference::row() const {
    if (row_) return *row_;
    const Catalog& c = catalogOf(*this);
    row_.emplace();
    if (isEmptyRef(id_)) return *row_;
    auto st = ib_->database().prepare("SELECT " + catalogRowColumns(c) + " FROM " + c.table +
                                      " WHERE _id = ?1");
    st->bind(1, id_);
    if (st->step()) row_ = readCatalogRow(c, *st, 0);
    return *row_;
}

bool catalogField(const Reference& ref, const Str& folded, Value& out) {
    const Catalog* c = ref.catalog();
    if (!c) return false;
    const CatalogRow& r = ref.row();
    enum Standard { Description, Code, IsFolder, DeletionMark, Parent, Ref, None };
    // Folded once: a mailing reads a field of every recipient.
    static const std::vector<std::pair<Str, Str>> names = [] {
        std::vector<std::pair<Str, Str>> list;
        for (auto [ru, en] : {std::pair{"Наименование", "Description"},
                              {"Код", "Code"},
                              {"ЭтоГруппа", "IsFolder"},
                              {"ПометкаУдаления", "DeletionMark"},
                              {"Родитель", "Parent"},
                              {"Ссылка", "Ref"}})
            list.emplace_back(foldName(u(ru)), foldName(u(en)));
        return list;
    }();
    int field = None;
    for (size_t i = 0; i < names.size() && field == None; ++i)
        if (folded == names[i].first || folded == names[i].second) field = int(i);
    if (field == Description) {
        out = Value::string(r.description);
    } else if (field == Code) {
        out = Value::string(r.code);
    } else if (field == IsFolder) {
        out = Value::boolean(r.folder);
    } else if (field == DeletionMark) {
        out = Value::boolean(r.deleted);
    } else if (field == Parent) {
        out = ref.infobase().reference(r.exists ? r.parent : makeRefId(c->typeCode, 0));
    } else if (field == Ref) {
        out = ref.infobase().reference(ref.id());
    } else {
        for (size_t i = 0; i < c->attributes.size(); ++i)
            if (foldName(c->attributes[i].name) == folded) {
                // an attribute that does not apply to the row's kind reads as Null
                out = r.exists ? fromSql(ref.infobase(), r.attributes[i], c->attributes[i].type)
                               : fromSql(ref.infobase(),
                                         emptyColumnValue(ref.infobase().configuration(),
                                                          c->attributes[i]),
                                         c->attributes[i].type);
                return true;
            }
        for (const TabularSection& ts : c->tabularSections)
            if (foldName(ts.name) == folded) {
                out = readTabularSection(ref, ts);
                return true;
            }
        return false;
    }
    return true;
}

bool Reference::getDynamic(const Str& folded, Value& out) {
    return catalogField(*this, folded, out);
}

Value Reference::getIndexed(const Value& key) {
    Value out;
    if (key.isString() && getDynamic(foldName(key.asString()), out)) return out;
    raise(u("Поле объекта не обнаружено (") + bsl::presentation(key) + U")");
}

} // namespace bsl::infobase
