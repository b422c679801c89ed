// The infobase through the 7.7 dialect's objects: a catalog object made by
// СоздатьОбъект("Справочник.X") that walks and finds the catalog's entries,
// the catalog's values it hands out, and enumeration values. The same rows
// as the 8.x objects read (objects/references.h); statuses are 1 and 0.
#pragma once

#include <memory>

#include "bsl/core/object.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase::v77 {

// Members of the per-catalog and per-enumeration classes (ScriptTypes).
void describeCatalogValue(ClassInfo& c);
void describeCatalogObject(ClassInfo& c);
void describeEnumValue(ClassInfo& c);
void describeEnumManager(ClassInfo& c);

// A new catalog object of the catalog, positioned on nothing.
Value makeCatalogObject(const std::shared_ptr<Infobase>& ib, const Catalog& c);
// The manager Перечисление.X.
Value makeEnumManager(const std::shared_ptr<Infobase>& ib, const Enumeration& e);

} // namespace bsl::infobase::v77
