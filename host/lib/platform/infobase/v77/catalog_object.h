// The infobase through the 7.7 dialect's objects: a catalog object made by
// СоздатьОбъект("Справочник.X") that walks and finds the catalog's entries,
// the catalog's values it hands out, and enumeration values. The same rows
// as the 8.x objects read (objects/references.h); statuses are 1 and 0.
#pragma once

#include <memory>

#include "bsl/core/object.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase {
class Reference;
}

namespace bsl::infobase::v77 {

// Members of the per-catalog and per-enumeration classes (ScriptTypes).
void describeCatalogValue(ClassInfo& c);
void describeCatalogObject(ClassInfo& c);
void describeEnumValue(ClassInfo& c);
void describeEnumManager(ClassInfo& c);

// A catalog's or enumeration's value as 7.7 scripts hold it (Infobase::
// reference for the 7.7 dialect): the entry's fields the 7.7 way.
Value makeValue(const std::shared_ptr<Infobase>& ib, RefId id, const ClassInfo& cls);

// A catalog entry's field as 7.7 reads it through the dot: Код,
// Наименование, Родитель and the attributes; false for anything else (8.x's
// ЭтоГруппа, ПометкаУдаления, Ссылка and tabular sections are not fields here).
bool entryField(const Reference& entry, const Str& folded, Value& out);

// A new catalog object of the catalog, positioned on nothing.
Value makeCatalogObject(const std::shared_ptr<Infobase>& ib, const Catalog& c);
// The manager Перечисление.X.
Value makeEnumManager(const std::shared_ptr<Infobase>& ib, const Enumeration& e);

// ПолучитьАтрибут(Имя) of the 7.7 objects: the property of that name, else
// the platform's error naming it.
Value attribute(Object& o, const Str& name);

} // namespace bsl::infobase::v77
