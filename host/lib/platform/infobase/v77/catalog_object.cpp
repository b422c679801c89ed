#include "platform/infobase/v77/catalog_object.h"

#include <unordered_map>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/v77/collections77.h"
#include "platform/infobase/objects/references.h"

namespace bsl::infobase::v77 {
namespace {

Value flag(bool b) {
    return num(b ? 1 : 0);
}

// Whether a script's 1/0 argument is set; an omitted one takes `dflt`.
bool flagArg(Args a, size_t i, bool dflt) {
    if (!given(a, i)) return dflt;
    return intArg(a, i) != 0;
}

Reference* referenceOf(const Value& v) {
    return v.isObject() ? dynamic_cast<Reference*>(v.asObject().get()) : nullptr;
}

// The level of an entry: 1 at the top, one more in each group.
int levelOf(Infobase& ib, RefId id) {
    int level = 0;
    for (RefId at = id; !isEmptyRef(at) && level < 1000; ++level) {
        Value v = ib.reference(at);
        at = referenceOf(v)->row().parent;
    }
    return level;
}

// Whether an entry lies inside the group (at any depth).
bool inGroup(Infobase& ib, RefId id, RefId group) {
    if (isEmptyRef(group)) return true;
    Value v = ib.reference(id);
    RefId at = referenceOf(v)->row().parent;
    for (int guard = 0; !isEmptyRef(at) && guard < 1000; ++guard) {
        if (at == group) return true;
        Value p = ib.reference(at);
        at = referenceOf(p)->row().parent;
    }
    return false;
}

// The reference an argument names: a catalog value of this catalog; an empty
// value is the top level.
RefId groupArgument(Args a, size_t i, const Catalog& c) {
    if (!given(a, i) || a[i].isUndefined()) return makeRefId(c.typeCode, 0);
    auto id = referenceId(a[i]);
    if (!id || refTypeCode(*id) != c.typeCode) badArgument(i);
    return *id;
}

// The catalog object: the entries of one selection and the current entry,
// whose fields read as the object's own.
class CatalogObject : public Object {
public:
    CatalogObject(std::shared_ptr<Infobase> ib, const Catalog& c, const ClassInfo& cls)
        : ib_(std::move(ib)), catalog_(c), cls_(cls), parent_(makeRefId(c.typeCode, 0)) {}
    const ClassInfo& classInfo() const override { return cls_; }
    Str presentation() const override {
        return current_.isUndefined() ? Str() : bsl::presentation(current_);
    }

    bool getDynamic(const Str& folded, Value& out) override {
        Reference* r = referenceOf(current_);
        if (!r) {
            // Nothing chosen yet: the fields are there, empty.
            Value empty = ib_->reference(makeRefId(catalog_.typeCode, 0));
            return entryField(*referenceOf(empty), folded, out);
        }
        return entryField(*r, folded, out);
    }

    // ВыбратьЭлементы(Режим): 1 walks the parent's level (with
    // ВключатьПодчиненные, every level below it, groups before their
    // contents), 0 the whole catalog in its order.
    bool selectEntries(Interpreter& in, bool hierarchical) {
        struct Entry {
            RefId id;
            CatalogRow row;
        };
        std::vector<Entry> all;
        std::unordered_map<RefId, std::vector<size_t>> children;
        auto st = ib_->database().prepare("SELECT _id, " + catalogRowColumns(catalog_) + " FROM " +
                                          catalog_.table + " ORDER BY _order");
        while (st->step()) {
            in.checkSize(all.size() + 1);
            RefId id = std::get<int64_t>(st->column(0));
            all.push_back(Entry{id, readCatalogRow(catalog_, *st, 1)});
            children[all.back().row.parent].push_back(all.size() - 1);
        }
        selection_.clear();
        next_ = 0;
        auto add = [&](size_t i) {
            selection_.push_back(ib_->reference(all[i].id));
            referenceOf(selection_.back())->presetRow(all[i].row);
        };
        if (!hierarchical || !catalog_.hierarchical) {
            for (size_t i = 0; i < all.size(); ++i)
                add(i);
        } else {
            // Depth first without recursion: a deep catalog is no stack risk.
            std::vector<std::pair<RefId, size_t>> stack{{parent_, 0}};
            while (!stack.empty()) {
                auto& [group, at] = stack.back();
                auto found = children.find(group);
                if (found == children.end() || at >= found->second.size()) {
                    stack.pop_back();
                    continue;
                }
                size_t i = found->second[at++];
                add(i);
                if (includeSubordinate_ && all[i].row.folder) stack.emplace_back(all[i].id, 0);
            }
        }
        return !selection_.empty();
    }

    bool nextEntry() {
        if (next_ >= selection_.size()) return false;
        current_ = selection_[next_++];
        return true;
    }

    bool findCode(const Str& code, bool wholeCatalog) {
        return findBy("_code = ?1", toUtf8(code), wholeCatalog);
    }

    // НайтиПоНаименованию(Наименование, Режим, ФлагПоиска): the mode 1 searches
    // the whole catalog, 0 (the default) the level ИспользоватьРодителя set,
    // the whole catalog when none is set; the flag 1 wants the whole
    // description, 0 one that begins with the text (case aside). НайтиПоКоду
    // takes the same mode.
    bool findDescription(const Str& text, bool wholeCatalog, bool exact) {
        if (exact) return findBy("_description = ?1", toUtf8(text), wholeCatalog);
        return findBy("bsl_like(_description, ?1, '\\')", toUtf8(escapeLike(text)) + "%",
                      wholeCatalog);
    }

    bool findEntry(const Value& v) {
        auto id = referenceId(v);
        if (!id || refTypeCode(*id) != catalog_.typeCode || isEmptyRef(*id)) return false;
        Value ref = ib_->reference(*id);
        if (!referenceOf(ref)->row().exists) return false;
        current_ = ref;
        return true;
    }

    bool choose(const Str& title, const Str& form) {
        if (!ib_->chooseFromCatalog) raise("Формы недоступны в этом сеансе");
        auto chosen = ib_->chooseFromCatalog(Infobase::CatalogChoice{
            catalog_.name, form.empty() ? u("ФормаСписка") : form, title, chooseGroups_});
        if (!chosen) return false;
        current_ = *chosen;
        return true;
    }

    Value current() const {
        return current_.isUndefined() ? ib_->reference(makeRefId(catalog_.typeCode, 0)) : current_;
    }

    std::shared_ptr<Infobase> ib_;
    const Catalog& catalog_;
    const ClassInfo& cls_;
    RefId parent_;
    bool includeSubordinate_ = false;
    bool chooseGroups_ = false;
    std::vector<Value> selection_;
    size_t next_ = 0;
    Value current_; // a catalog value, undefined before any

private:
    static Str escapeLike(const Str& text) {
        Str out;
        for (char32_t ch : text) {
            if (ch == U'%' || ch == U'_' || ch == U'[' || ch == U'\\') out += U'\\';
            out += ch;
        }
        return out;
    }

    bool findBy(const std::string& where, const std::string& value, bool wholeCatalog) {
        std::string sql = "SELECT _id FROM " + catalog_.table + " WHERE " + where;
        bool underParent = !wholeCatalog && !isEmptyRef(parent_);
        if (underParent) sql += " AND _parent = ?2";
        sql += " ORDER BY _order LIMIT 1";
        auto st = ib_->database().prepare(sql);
        st->bind(1, value);
        if (underParent) st->bind(2, parent_);
        if (!st->step()) return false;
        current_ = ib_->reference(std::get<int64_t>(st->column(0)));
        return true;
    }
};

class Value77 : public Reference, public bsl::v77::Hierarchical {
public:
    using Reference::Reference;
    // СписокЗначений.Принадлежит: an entry listed, or inside a listed group.
    bool isWithin(const Value& group) const override {
        auto g = referenceId(group);
        if (!g || !catalog() || refTypeCode(*g) != refTypeCode(id()) || isEmptyRef(*g))
            return false;
        return *g == id() || inGroup(infobase(), id(), *g);
    }
    bool getDynamic(const Str& folded, Value& out) override {
        return catalog() && entryField(*this, folded, out);
    }
    // 7.7 reads fields by the dot or ПолучитьАтрибут, not by brackets.
    Value getIndexed(const Value&) override { return Object::getIndexed(Value()); }
};

// What a catalog value and the catalog object both answer about an entry.
template <class T> Reference* entryOf(T& o);
template <> Reference* entryOf(Reference& r) {
    return &r;
}
template <> Reference* entryOf(CatalogObject& o) {
    return referenceOf(o.current_);
}

template <class T> void describeEntry(ClassInfo& c) {
    c.property<T>("Код", "Code",
                  [](T& o) {
                      Reference* r = entryOf(o);
                      return Value::string(r ? r->row().code : Str());
                  })
        .template property<T>("Наименование", "Description",
                              [](T& o) {
                                  Reference* r = entryOf(o);
                                  return Value::string(r ? r->row().description : Str());
                              })
        .template property<T>("Родитель", "Parent",
                              [](T& o) {
                                  Reference* r = entryOf(o);
                                  if (!r) return Value();
                                  RefId parent = r->row().exists
                                                     ? r->row().parent
                                                     : makeRefId(refTypeCode(r->id()), 0);
                                  return r->infobase().reference(parent);
                              })
        .template function<T>("ЭтоГруппа", "IsGroup", 0, 0,
                              [](T& o, Interpreter&, Args) {
                                  Reference* r = entryOf(o);
                                  return flag(r && r->row().folder);
                              })
        .template function<T>("ПометкаУдаления", "DeleteMark", 0, 0,
                              [](T& o, Interpreter&, Args) {
                                  Reference* r = entryOf(o);
                                  return flag(r && r->row().deleted);
                              })
        .template function<T>("Выбран", "Selected", 0, 0,
                              [](T& o, Interpreter&, Args) {
                                  Reference* r = entryOf(o);
                                  return flag(r && !isEmptyRef(r->id()) && r->row().exists);
                              })
        .template function<T>("Уровень", "Level", 0, 0,
                              [](T& o, Interpreter&, Args) {
                                  Reference* r = entryOf(o);
                                  return num(r ? levelOf(r->infobase(), r->id()) : 0);
                              })
        .template function<T>("ПринадлежитГруппе", "BelongsToGroup", 1, 1,
                              [](T& o, Interpreter&, Args a) {
                                  Reference* r = entryOf(o);
                                  auto group = referenceId(a[0]);
                                  if (!r || isEmptyRef(r->id()) || !group) return flag(false);
                                  if (isEmptyRef(*group)) return flag(true);
                                  return flag(refTypeCode(*group) == refTypeCode(r->id()) &&
                                              inGroup(r->infobase(), r->id(), *group));
                              })
        .template function<T>("Вид", "Kind", 0, 0,
                              [](T& o, Interpreter&, Args) {
                                  Reference* r = entryOf(o);
                                  const Catalog* kind = r ? r->catalog() : nullptr;
                                  return Value::string(kind ? kind->name : Str());
                              })
        .template function<T>("ПолучитьАтрибут", "GetAttrib", 1, 1, [](T& o, Interpreter&, Args a) {
            return attribute(o, strArg(a, 0));
        });
}

// Перечисление.X: the values in the configuration's order, from 1.
class EnumManager : public Object {
public:
    EnumManager(std::shared_ptr<Infobase> ib, const Enumeration& e, const ClassInfo& cls)
        : ib_(std::move(ib)), enum_(e), cls_(cls) {}
    const ClassInfo& classInfo() const override { return cls_; }

    Value value(size_t i) const {
        return ib_->reference(makeRefId(enum_.typeCode, static_cast<uint32_t>(i + 1)));
    }
    bool getDynamic(const Str& folded, Value& out) override {
        for (size_t i = 0; i < enum_.values.size(); ++i)
            if (foldName(enum_.values[i].name) == folded) {
                out = value(i);
                return true;
            }
        return false;
    }

    std::shared_ptr<Infobase> ib_;
    const Enumeration& enum_;
    const ClassInfo& cls_;
};

} // namespace

bool entryField(const Reference& entry, const Str& folded, Value& out) {
    // Folded once: a mailing reads a field of every recipient.
    static const std::vector<Str> notFields = [] {
        std::vector<Str> list;
        for (const char* name :
             {"ЭтоГруппа", "IsFolder", "ПометкаУдаления", "DeletionMark", "Ссылка", "Ref"})
            list.push_back(foldName(u(name)));
        return list;
    }();
    for (const Str& n : notFields)
        if (n == folded) return false;
    const Catalog* c = entry.catalog();
    if (c)
        for (const TabularSection& ts : c->tabularSections)
            if (foldName(ts.name) == folded) return false;
    return catalogField(entry, folded, out);
}

Value makeValue(const std::shared_ptr<Infobase>& ib, RefId id, const ClassInfo& cls) {
    return Value::object(std::make_shared<Value77>(ib, id, cls));
}

Value attribute(Object& o, const Str& name) {
    Value out;
    // assumption (docs/infobase.md, "The infobase in 7.7"): the text.
    if (!o.getDynamic(foldName(name), out))
        raise(u("Поле агрегатного объекта не обнаружено (") + name + U")");
    return out;
}

void describeCatalogValue(ClassInfo& c) {
    describeEntry<Reference>(c);
}

void describeCatalogObject(ClassInfo& c) {
    using O = CatalogObject;
    describeEntry<O>(c);
    c.function<O>("ВыбратьЭлементы", "SelectItems", 0, 1,
                  [](O& o, Interpreter& in, Args a) {
                      return flag(o.selectEntries(in, flagArg(a, 0, true)));
                  })
        .function<O>("ПолучитьЭлемент", "GetItem", 0, 1,
                     [](O& o, Interpreter&, Args) { return flag(o.nextEntry()); })
        .function<O>("ИспользоватьРодителя", "UseParent", 0, 2,
                     [](O& o, Interpreter&, Args a) {
                         Value before = o.ib_->reference(o.parent_);
                         if (given(a, 0)) o.parent_ = groupArgument(a, 0, o.catalog_);
                         return before;
                     })
        .function<O>("ВключатьПодчиненные", "IncludeChildren", 0, 1,
                     [](O& o, Interpreter&, Args a) {
                         Value before = flag(o.includeSubordinate_);
                         if (given(a, 0)) o.includeSubordinate_ = intArg(a, 0) != 0;
                         return before;
                     })
        .function<O>("ТекущийЭлемент", "CurrentItem", 0, 1,
                     [](O& o, Interpreter&, Args a) {
                         Value before = o.current();
                         if (given(a, 0) && !o.findEntry(a[0])) badArgument(0);
                         return before;
                     })
        .function<O>("НайтиЭлемент", "FindItem", 1, 1,
                     [](O& o, Interpreter&, Args a) { return flag(o.findEntry(a[0])); })
        .function<O>("НайтиПоКоду", "FindByCode", 1, 2,
                     [](O& o, Interpreter&, Args a) {
                         return flag(o.findCode(bsl::presentation(a[0]), flagArg(a, 1, false)));
                     })
        .function<O>("НайтиПоНаименованию", "FindByDescr", 1, 3,
                     [](O& o, Interpreter&, Args a) {
                         return flag(o.findDescription(strArg(a, 0), flagArg(a, 1, false),
                                                       flagArg(a, 2, false)));
                     })
        .function<O>("ВыборГруппы", "GroupSelection", 0, 1,
                     [](O& o, Interpreter&, Args a) {
                         Value before = flag(o.chooseGroups_);
                         if (given(a, 0)) o.chooseGroups_ = intArg(a, 0) != 0;
                         return before;
                     })
        .function<O>("Выбрать", "Choose", 0, 3, [](O& o, Interpreter&, Args a) {
            return flag(
                o.choose(given(a, 0) ? strArg(a, 0) : Str(), given(a, 1) ? strArg(a, 1) : Str()));
        });
}

void describeEnumValue(ClassInfo& c) {
    c.function<Reference>("Идентификатор", "Identifier", 0, 0,
                          [](Reference& r, Interpreter&, Args) {
                              const Enumeration* e = r.enumeration();
                              size_t i = size_t(static_cast<uint64_t>(r.id()) & 0xffffffffu);
                              return Value::string(e && i >= 1 && i <= e->values.size()
                                                       ? e->values[i - 1].name
                                                       : Str());
                          })
        .function<Reference>(
            "Представление", "Presentation", 0, 0,
            [](Reference& r, Interpreter&, Args) { return Value::string(r.presentation()); });
}

void describeEnumManager(ClassInfo& c) {
    using M = EnumManager;
    c.function<M>("ПолучитьАтрибут", "GetAttrib", 1, 1,
                  [](M& m, Interpreter&, Args a) { return attribute(m, strArg(a, 0)); })
        .function<M>("КоличествоЗначений", "ValuesCount", 0, 0,
                     [](M& m, Interpreter&, Args) {
                         return num(static_cast<int64_t>(m.enum_.values.size()));
                     })
        .function<M>("ЗначениеПоНомеру", "ValueByNumber", 1, 1,
                     [](M& m, Interpreter&, Args a) {
                         int64_t i = intArg(a, 0);
                         if (i < 1 || static_cast<size_t>(i) > m.enum_.values.size())
                             return m.ib_->reference(makeRefId(m.enum_.typeCode, 0));
                         return m.value(static_cast<size_t>(i - 1));
                     })
        .function<M>("ЗначениеПоИдентификатору", "ValueByIdentifier", 1, 1,
                     [](M& m, Interpreter&, Args a) {
                         int i = m.enum_.findValue(strArg(a, 0));
                         return i < 0 ? m.ib_->reference(makeRefId(m.enum_.typeCode, 0))
                                      : m.value(static_cast<size_t>(i));
                     });
}

Value makeCatalogObject(const std::shared_ptr<Infobase>& ib, const Catalog& c) {
    size_t i = size_t(&c - ib->configuration().catalogs.data());
    return Value::object(
        std::make_shared<CatalogObject>(ib, c, scriptTypes(*ib).catalogObject77(i)));
}

Value makeEnumManager(const std::shared_ptr<Infobase>& ib, const Enumeration& e) {
    size_t i = size_t(&e - ib->configuration().enumerations.data());
    return Value::object(std::make_shared<EnumManager>(ib, e, scriptTypes(*ib).enumManager77(i)));
}

} // namespace bsl::infobase::v77
