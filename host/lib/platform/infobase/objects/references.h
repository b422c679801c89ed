// References to catalog items and enumeration values as scripts see them:
// objects that stand for a row of the infobase and compare by that row.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "bsl/core/object.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {

// One row of a catalog table, as read.
struct CatalogRow {
    bool exists = false;
    bool folder = false;
    RefId parent = 0;
    Str code, description;
    bool deleted = false;
    std::vector<SqlValue> attributes; // in the catalog's attribute order
};

// The classes of an infobase's reference, selection and manager types, one
// per catalog, enumeration and register (their type names carry the object's
// name: "СправочникСсылка.Клиенты").
class ScriptTypes {
public:
    explicit ScriptTypes(const Configuration& config);
    const ClassInfo& catalogRef(size_t i) const { return *catalogRefs_[i]; }
    const ClassInfo& catalogSelection(size_t i) const { return *catalogSelections_[i]; }
    const ClassInfo& catalogManager(size_t i) const { return *catalogManagers_[i]; }
    const ClassInfo& enumRef(size_t i) const { return *enumRefs_[i]; }
    const ClassInfo& enumManager(size_t i) const { return *enumManagers_[i]; }
    const ClassInfo& registerSelection(size_t i) const { return *registerSelections_[i]; }
    const ClassInfo& registerManager(size_t i) const { return *registerManagers_[i]; }
    // The 7.7 dialect's: a catalog's value and object ("Справочник.X"), an
    // enumeration's value and its manager ("Перечисление.X").
    const ClassInfo& catalogValue77(size_t i) const { return *catalogValues77_[i]; }
    const ClassInfo& catalogObject77(size_t i) const { return *catalogObjects77_[i]; }
    const ClassInfo& enumValue77(size_t i) const { return *enumValues77_[i]; }
    const ClassInfo& enumManager77(size_t i) const { return *enumManagers77_[i]; }

private:
    std::vector<std::unique_ptr<ClassInfo>> catalogRefs_, catalogSelections_, catalogManagers_,
        enumRefs_, enumManagers_, registerSelections_, registerManagers_;
    std::vector<std::unique_ptr<ClassInfo>> catalogValues77_, catalogObjects77_, enumValues77_,
        enumManagers77_;
};

ScriptTypes& scriptTypes(Infobase& ib);

class Reference : public Object {
public:
    Reference(std::shared_ptr<Infobase> ib, RefId id, const ClassInfo& cls)
        : ib_(std::move(ib)), id_(id), cls_(cls) {}
    const ClassInfo& classInfo() const override { return cls_; }
    bool sameAs(const Object& other) const override;
    size_t identityHash() const override { return std::hash<int64_t>()(id_); }
    Str presentation() const override;
    bool isFilled() const override { return !isEmptyRef(id_); }
    bool getDynamic(const Str& folded, Value& out) override;
    // Ссылка["Реквизит"]: an attribute or tabular section named at run time.
    Value getIndexed(const Value& key) override;

    RefId id() const { return id_; }
    Infobase& infobase() const { return *ib_; }
    const std::shared_ptr<Infobase>& infobasePtr() const { return ib_; }
    const Catalog* catalog() const {
        return ib_->configuration().catalogByTypeCode(refTypeCode(id_));
    }
    const Enumeration* enumeration() const {
        return ib_->configuration().enumerationByTypeCode(refTypeCode(id_));
    }
    // The catalog row, read once (catalog references only).
    const CatalogRow& row() const;
    void presetRow(CatalogRow row) const { row_ = std::move(row); }

private:
    std::shared_ptr<Infobase> ib_;
    RefId id_;
    const ClassInfo& cls_;
    mutable std::optional<CatalogRow> row_;
};

// "SELECT" list that reads a catalog row in CatalogRow's order, and the row
// made from a statement positioned on it (column `first` onwards).
std::string catalogRowColumns(const Catalog& c);
CatalogRow readCatalogRow(const Catalog& c, const SqlStatement& st, int first);

// Value of a catalog item's field by name (standard fields and attributes);
// false when the catalog has no such field.
bool catalogField(const Reference& ref, const Str& folded, Value& out);

} // namespace bsl::infobase
