#include "platform/infobase/objects/managers.h"

#include <functional>

#include "bsl/stdlib/args.h"
#include "platform/infobase/objects/references.h"

namespace bsl::infobase {
namespace {

// Справочники, Перечисления, РегистрыСведений: one manager per object of the
// configuration, by name (as a property or in brackets).
class ManagerList : public Object {
public:
    using Make = std::function<Value(size_t)>;
    ManagerList(const ClassInfo& cls, std::vector<Str> names, Make make)
        : cls_(cls), names_(std::move(names)), make_(std::move(make)) {}
    const ClassInfo& classInfo() const override { return cls_; }
    bool getDynamic(const Str& folded, Value& out) override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (foldName(names_[i]) == folded) {
                out = make_(i);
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
    const ClassInfo& cls_;
    std::vector<Str> names_;
    Make make_;
};

const ClassInfo& catalogsClass() {
    static ClassInfo c("СправочникиМенеджер", "CatalogsManager");
    return c;
}
const ClassInfo& enumsClass() {
    static ClassInfo c("ПеречисленияМенеджер", "EnumsManager");
    return c;
}
const ClassInfo& registersClass() {
    static ClassInfo c("РегистрыСведенийМенеджер", "InformationRegistersManager");
    return c;
}

// ---- catalogs ---------------------------------------------------------------

class CatalogSelection : public Object {
public:
    CatalogSelection(const ClassInfo& cls, std::vector<Value> refs, std::vector<int> levels)
        : cls_(cls), refs_(std::move(refs)), levels_(std::move(levels)) {}
    const ClassInfo& classInfo() const override { return cls_; }
    bool getDynamic(const Str& folded, Value& out) override {
        return catalogField(current(), folded, out);
    }
    // Выборка["Реквизит"]: a field named at run time.
    Value getIndexed(const Value& key) override {
        Value out;
        if (key.isString() && getDynamic(foldName(key.asString()), out)) return out;
        raise(u("Поле объекта не обнаружено (") + bsl::presentation(key) + U")");
    }
    bool next() {
        if (pos_ >= refs_.size()) {
            pos_ = refs_.size() + 1; // past the end: no current item
            return false;
        }
        ++pos_;
        return true;
    }
    Reference& current() {
        if (pos_ == 0 || pos_ > refs_.size()) raise("Нет текущей записи выборки");
        return static_cast<Reference&>(*refs_[pos_ - 1].asObject());
    }
    int level() {
        current();
        return levels_.empty() ? 0 : levels_[pos_ - 1];
    }

    static void describe(ClassInfo& c) {
        c.function<CatalogSelection>(
             "Следующий", "Next", 0, 0,
             [](CatalogSelection& s, Interpreter&, Args) { return Value::boolean(s.next()); })
            .function<CatalogSelection>(
                "Уровень", "Level", 0, 0,
                [](CatalogSelection& s, Interpreter&, Args) { return num(s.level()); })
            .function<CatalogSelection>(
                "ПолучитьОбъект", "GetObject", 0, 0, [](CatalogSelection& s, Interpreter&, Args) {
                    return s.current().infobase().reference(s.current().id());
                });
    }

private:
    const ClassInfo& cls_;
    std::vector<Value> refs_;
    std::vector<int> levels_; // for hierarchical selections
    size_t pos_ = 0;
};

struct CatalogItem {
    Value ref;
    RefId parent;
    bool folder;
};

// Every item and group of a catalog in its order, read in one statement.
std::vector<CatalogItem> readCatalog(Infobase& ib, const Catalog& c, const std::string& where = "",
                                     const SqlValue& parameter = {}) {
    auto st = ib.database().prepare("SELECT _id, " + catalogRowColumns(c) + " FROM " + c.table +
                                    where + " ORDER BY _order");
    if (!where.empty()) st->bind(1, parameter);
    std::vector<CatalogItem> items;
    while (st->step()) {
        RefId id = std::get<int64_t>(st->column(0));
        Value ref = ib.reference(id);
        CatalogRow row = readCatalogRow(c, *st, 1);
        CatalogItem item{ref, row.parent, row.folder};
        static_cast<Reference&>(*ref.asObject()).presetRow(std::move(row));
        items.push_back(std::move(item));
    }
    return items;
}

RefId parentArgument(Args a, size_t i, const Catalog& c) {
    if (!given(a, i)) return makeRefId(c.typeCode, 0);
    auto id = referenceId(a[i]);
    if (!id || refTypeCode(*id) != c.typeCode) badArgument(i);
    return *id;
}

class CatalogManager : public Object {
public:
    CatalogManager(std::shared_ptr<Infobase> ib, size_t index)
        : ib_(std::move(ib)), index_(index) {}
    const ClassInfo& classInfo() const override { return scriptTypes(*ib_).catalogManager(index_); }
    const Catalog& catalog() const { return ib_->configuration().catalogs[index_]; }

    // Выбрать(Родитель): the children of a group, or every item and group.
    Value select(Args a) {
        const Catalog& c = catalog();
        std::vector<CatalogItem> items =
            given(a, 0) ? readCatalog(*ib_, c, " WHERE _parent = ?1", parentArgument(a, 0, c))
                        : readCatalog(*ib_, c);
        std::vector<Value> refs;
        for (CatalogItem& i : items)
            refs.push_back(std::move(i.ref));
        return Value::object(std::make_shared<CatalogSelection>(
            scriptTypes(*ib_).catalogSelection(index_), std::move(refs), std::vector<int>()));
    }

    // ВыбратьИерархически(Родитель): groups before their contents, depth first.
    Value selectHierarchically(Args a) {
        const Catalog& c = catalog();
        RefId top = parentArgument(a, 0, c);
        std::vector<CatalogItem> items = readCatalog(*ib_, c);
        std::unordered_map<RefId, std::vector<size_t>> children;
        for (size_t i = 0; i < items.size(); ++i)
            children[items[i].parent].push_back(i);
        std::vector<Value> refs;
        std::vector<int> levels;
        std::function<void(RefId, int)> walk = [&](RefId parent, int level) {
            auto it = children.find(parent);
            if (it == children.end()) return;
            for (size_t i : it->second) {
                refs.push_back(items[i].ref);
                levels.push_back(level);
                if (items[i].folder) walk(*referenceId(items[i].ref), level + 1);
            }
        };
        walk(top, 0);
        return Value::object(std::make_shared<CatalogSelection>(
            scriptTypes(*ib_).catalogSelection(index_), std::move(refs), std::move(levels)));
    }

    // НайтиПоНаименованию(Наименование, Точно, Родитель): the first match in the
    // catalog's order; without Точно a description that begins with the text.
    Value findByDescription(Args a) {
        const Catalog& c = catalog();
        Str wanted = lower(strArg(a, 0));
        bool exact = given(a, 1) && conditionValue(a[1]);
        bool inGroup = given(a, 2);
        RefId parent = parentArgument(a, 2, c);
        for (CatalogItem& item : readCatalog(*ib_, c)) {
            if (inGroup && item.parent != parent) continue;
            Str d = lower(static_cast<Reference&>(*item.ref.asObject()).row().description);
            if (exact ? d == wanted : d.compare(0, wanted.size(), wanted) == 0) return item.ref;
        }
        return ib_->reference(makeRefId(c.typeCode, 0));
    }

    Value findByCode(Args a) {
        const Catalog& c = catalog();
        auto st = ib_->database().prepare("SELECT _id FROM " + c.table +
                                          " WHERE _code = ?1 ORDER BY _order LIMIT 1");
        st->bind(1, toUtf8(strArg(a, 0)));
        return ib_->reference(st->step() ? std::get<int64_t>(st->column(0))
                                         : makeRefId(c.typeCode, 0));
    }

    Value emptyRef() { return ib_->reference(makeRefId(catalog().typeCode, 0)); }

    Value form(const char* defaultName, Args a) {
        if (!ib_->catalogForm) raise("Формы недоступны в этом сеансе");
        Str name = defaultName ? u(defaultName) : Str();
        if (!a.empty() && !a[0].isUndefined()) name = bsl::presentation(a[0]);
        if (name.empty()) badArgument(0);
        return ib_->catalogForm(catalog().name, name, a);
    }

    static void describe(ClassInfo& c) {
        c.function<CatalogManager>(
             "Выбрать", "Select", 0, 4,
             [](CatalogManager& m, Interpreter&, Args a) { return m.select(a); })
            .function<CatalogManager>("ПолучитьФормуВыбора", "GetChoiceForm", 0, 3,
                                      [](CatalogManager& m, Interpreter&, Args a) {
                                          return m.form("ФормаВыбора", a);
                                      })
            .function<CatalogManager>("ПолучитьФормуВыбораГруппы", "GetFolderChoiceForm", 0, 3,
                                      [](CatalogManager& m, Interpreter&, Args a) {
                                          return m.form("ФормаВыбораГруппы", a);
                                      })
            .function<CatalogManager>("ПолучитьФормуСписка", "GetListForm", 0, 3,
                                      [](CatalogManager& m, Interpreter&, Args a) {
                                          return m.form("ФормаСписка", a);
                                      })
            .function<CatalogManager>("ПолучитьФорму", "GetForm", 1, 3,
                                      [](CatalogManager& m, Interpreter&, Args a) {
                                          return m.form(nullptr, a);
                                      })
            .function<CatalogManager>(
                "ВыбратьИерархически", "SelectHierarchically", 0, 4,
                [](CatalogManager& m, Interpreter&, Args a) { return m.selectHierarchically(a); })
            .function<CatalogManager>(
                "НайтиПоНаименованию", "FindByDescription", 1, 4,
                [](CatalogManager& m, Interpreter&, Args a) { return m.findByDescription(a); })
            .function<CatalogManager>(
                "НайтиПоКоду", "FindByCode", 1, 4,
                [](CatalogManager& m, Interpreter&, Args a) { return m.findByCode(a); })
            .function<CatalogManager>(
                "ПустаяСсылка", "EmptyRef", 0, 0,
                [](CatalogManager& m, Interpreter&, Args) { return m.emptyRef(); });
    }

private:
    std::shared_ptr<Infobase> ib_;
    size_t index_;
};

// ---- enumerations -----------------------------------------------------------

class EnumManager : public Object {
public:
    EnumManager(std::shared_ptr<Infobase> ib, size_t index) : ib_(std::move(ib)), index_(index) {}
    const ClassInfo& classInfo() const override { return scriptTypes(*ib_).enumManager(index_); }
    const Enumeration& enumeration() const { return ib_->configuration().enumerations[index_]; }
    bool getDynamic(const Str& folded, Value& out) override {
        int i = enumeration().findValue(folded);
        if (i < 0) return false;
        out = ib_->reference(makeRefId(enumeration().typeCode, uint32_t(i + 1)));
        return true;
    }
    Value getIndexed(const Value& key) override {
        Value out;
        if (key.isString() && getDynamic(foldName(key.asString()), out)) return out;
        raise(u("Поле объекта не обнаружено (") + bsl::presentation(key) + U")");
    }
    std::unique_ptr<Iterator> iterate() override {
        std::vector<Value> values;
        for (size_t i = 0; i < enumeration().values.size(); ++i)
            values.push_back(ib_->reference(makeRefId(enumeration().typeCode, uint32_t(i + 1))));
        return makeValuesIterator(std::move(values));
    }
    static void describe(ClassInfo& c) {
        c.function<EnumManager>("ПустаяСсылка", "EmptyRef", 0, 0,
                                [](EnumManager& m, Interpreter&, Args) {
                                    return m.ib_->reference(makeRefId(m.enumeration().typeCode, 0));
                                });
    }

    static std::unique_ptr<Iterator> makeValuesIterator(std::vector<Value> values) {
        struct It : Iterator {
            std::vector<Value> values;
            size_t pos = 0;
            bool next(Value& out) override {
                if (pos >= values.size()) return false;
                out = values[pos++];
                return true;
            }
        };
        auto it = std::make_unique<It>();
        it->values = std::move(values);
        return it;
    }

private:
    std::shared_ptr<Infobase> ib_;
    size_t index_;
};

// ---- information registers --------------------------------------------------

class RegisterSelection : public Object {
public:
    RegisterSelection(std::shared_ptr<Infobase> ib, size_t index)
        : ib_(std::move(ib)), index_(index) {
        const InformationRegister& r = reg();
        fields_ = r.dimensions;
        fields_.insert(fields_.end(), r.resources.begin(), r.resources.end());
        fields_.insert(fields_.end(), r.attributes.begin(), r.attributes.end());
        std::string sql = "SELECT _line";
        for (const Attribute& a : fields_)
            sql += ", " + a.column;
        st_ = ib_->database().prepare(sql + " FROM " + r.table + " ORDER BY _line");
    }
    const ClassInfo& classInfo() const override {
        return scriptTypes(*ib_).registerSelection(index_);
    }
    const InformationRegister& reg() const { return ib_->configuration().registers[index_]; }
    bool getDynamic(const Str& folded, Value& out) override {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (foldName(fields_[i].name) == folded) {
                if (!positioned_) raise("Нет текущей записи выборки");
                out = fromSql(*ib_, row_[i], fields_[i].type);
                return true;
            }
        return false;
    }
    Value getIndexed(const Value& key) override {
        Value out;
        if (key.isString() && getDynamic(foldName(key.asString()), out)) return out;
        raise(u("Поле объекта не обнаружено (") + bsl::presentation(key) + U")");
    }
    bool next() {
        if (done_) return false;
        if (!st_->step()) {
            done_ = true;
            positioned_ = false;
            return false;
        }
        row_.clear();
        for (size_t i = 0; i < fields_.size(); ++i)
            row_.push_back(st_->column(int(i) + 1));
        positioned_ = true;
        return true;
    }
    static void describe(ClassInfo& c) {
        c.function<RegisterSelection>(
            "Следующий", "Next", 0, 0,
            [](RegisterSelection& s, Interpreter&, Args) { return Value::boolean(s.next()); });
    }

private:
    std::shared_ptr<Infobase> ib_;
    size_t index_;
    std::vector<Attribute> fields_;
    std::unique_ptr<SqlStatement> st_;
    std::vector<SqlValue> row_;
    bool positioned_ = false, done_ = false;
};

class RegisterManager : public Object {
public:
    RegisterManager(std::shared_ptr<Infobase> ib, size_t index)
        : ib_(std::move(ib)), index_(index) {}
    const ClassInfo& classInfo() const override {
        return scriptTypes(*ib_).registerManager(index_);
    }
    static void describe(ClassInfo& c) {
        c.function<RegisterManager>(
            "Выбрать", "Select", 0, 2, [](RegisterManager& m, Interpreter&, Args) {
                return Value::object(std::make_shared<RegisterSelection>(m.ib_, m.index_));
            });
    }

private:
    std::shared_ptr<Infobase> ib_;
    size_t index_;
};

template <class T> std::vector<Str> namesOf(const std::vector<T>& list) {
    std::vector<Str> out;
    for (const T& item : list)
        out.push_back(item.name);
    return out;
}

} // namespace

void describeCatalogManager(ClassInfo& c) {
    CatalogManager::describe(c);
}
void describeCatalogSelection(ClassInfo& c) {
    CatalogSelection::describe(c);
}
void describeEnumManager(ClassInfo& c) {
    EnumManager::describe(c);
}
void describeRegisterManager(ClassInfo& c) {
    RegisterManager::describe(c);
}
void describeRegisterSelection(ClassInfo& c) {
    RegisterSelection::describe(c);
}

void registerManagers(Interpreter& in, const std::shared_ptr<Infobase>& ib) {
    const Configuration& c = ib->configuration();
    auto catalogs = Value::object(
        std::make_shared<ManagerList>(catalogsClass(), namesOf(c.catalogs), [ib](size_t i) {
            return Value::object(std::make_shared<CatalogManager>(ib, i));
        }));
    auto enums = Value::object(
        std::make_shared<ManagerList>(enumsClass(), namesOf(c.enumerations), [ib](size_t i) {
            return Value::object(std::make_shared<EnumManager>(ib, i));
        }));
    auto registers = Value::object(
        std::make_shared<ManagerList>(registersClass(), namesOf(c.registers), [ib](size_t i) {
            return Value::object(std::make_shared<RegisterManager>(ib, i));
        }));
    in.globals().addProperty(GlobalProperty{u("Справочники"), u("Catalogs"),
                                            [catalogs](Interpreter&) { return catalogs; }});
    in.globals().addProperty(
        GlobalProperty{u("Перечисления"), u("Enums"), [enums](Interpreter&) { return enums; }});
    in.globals().addProperty(GlobalProperty{u("РегистрыСведений"), u("InformationRegisters"),
                                            [registers](Interpreter&) { return registers; }});
}

} // namespace bsl::infobase
