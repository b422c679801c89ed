// The tables that hold a configuration's data (layout in docs/infobase.md).
#pragma once

#include <string>

#include "platform/infobase/database.h"
#include "platform/infobase/metadata.h"

namespace bsl::infobase {

// Creates the tables of every object and keeps the metadata text in _config.
void createTables(Database& db, const Configuration& config, const std::string& metadataJson);
// Indexes, made once the data is in (faster than keeping them while loading).
void createIndexes(Database& db, const Configuration& config);
// The metadata text kept in the file.
std::string readMetadataText(Database& db);

// What an attribute holds when nothing was written to it: the empty value of
// its type (NULL, that is Неопределено, for a composite type).
SqlValue emptyColumnValue(const Configuration& config, const Attribute& a);

// The SQL type of a field's column.
std::string columnType(const TypeDescription& type);

} // namespace bsl::infobase
