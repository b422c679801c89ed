#include "platform/infobase/storage.h"

namespace bsl::infobase {
namespace {

std::string columns(const std::vector<Attribute>& attrs) {
    std::string out;
    for (const Attribute& a : attrs)
        out += ", " + a.column + " " + columnType(a.type);
    return out;
}

} // namespace

SqlValue emptyColumnValue(const Configuration& config, const Attribute& a) {
    if (a.type.types.size() != 1) return std::monostate{};
    const FieldType& t = a.type.types.front();
    switch (t.kind) {
    case FieldType::Kind::String:
        return std::string();
    case FieldType::Kind::Number:
    case FieldType::Kind::Date:
    case FieldType::Kind::Boolean:
        return int64_t(0);
    case FieldType::Kind::CatalogRef:
        return makeRefId(config.findCatalog(t.target)->typeCode, 0);
    case FieldType::Kind::EnumRef:
        return makeRefId(config.findEnumeration(t.target)->typeCode, 0);
    }
    return std::monostate{};
}

std::string columnType(const TypeDescription& type) {
    if (type.types.size() != 1) return "INTEGER";
    switch (type.types.front().kind) {
    case FieldType::Kind::String:
        return "TEXT COLLATE BSL";
    case FieldType::Kind::Number:
        return "NUMERIC";
    default:
        return "INTEGER";
    }
}

void createTables(Database& db, const Configuration& config, const std::string& metadataJson) {
    db.execute("CREATE TABLE _config (key TEXT PRIMARY KEY, value TEXT)");
    auto keep = db.prepare("INSERT INTO _config VALUES ('metadata', ?)");
    keep->bind(1, metadataJson);
    keep->step();
    for (const Catalog& c : config.catalogs) {
        db.execute("CREATE TABLE " + c.table +
                   " (_id INTEGER PRIMARY KEY, _uuid TEXT, _folder INTEGER, _parent INTEGER, "
                   "_code TEXT COLLATE BSL, _description TEXT COLLATE BSL, _deleted INTEGER, "
                   "_order INTEGER" +
                   columns(c.attributes) + ")");
        for (const TabularSection& ts : c.tabularSections)
            db.execute("CREATE TABLE " + ts.table + " (_owner INTEGER, _line INTEGER" +
                       columns(ts.attributes) + ")");
    }
    for (const Enumeration& e : config.enumerations) {
        db.execute("CREATE TABLE " + e.table +
                   " (_id INTEGER PRIMARY KEY, _order INTEGER, _name TEXT)");
        auto insert = db.prepare("INSERT INTO " + e.table + " VALUES (?, ?, ?)");
        for (size_t i = 0; i < e.values.size(); ++i) {
            insert->reset();
            insert->bind(1, makeRefId(e.typeCode, uint32_t(i + 1)));
            insert->bind(2, int64_t(i));
            insert->bind(3, toUtf8(e.values[i].name));
            insert->step();
        }
    }
    for (const InformationRegister& r : config.registers)
        db.execute("CREATE TABLE " + r.table + " (_line INTEGER PRIMARY KEY" +
                   columns(r.dimensions) + columns(r.resources) + columns(r.attributes) + ")");
}

void createIndexes(Database& db, const Configuration& config) {
    for (const Catalog& c : config.catalogs) {
        db.execute("CREATE INDEX " + c.table + "_parent ON " + c.table + " (_parent)");
        for (const TabularSection& ts : c.tabularSections)
            db.execute("CREATE INDEX " + ts.table + "_owner ON " + ts.table + " (_owner, _line)");
    }
    // Registers are found by their first dimension (the item a record is about).
    for (const InformationRegister& r : config.registers)
        if (!r.dimensions.empty())
            db.execute("CREATE INDEX " + r.table + "_dim ON " + r.table + " (" +
                       r.dimensions.front().column + ")");
    db.execute("ANALYZE");
}

std::string readMetadataText(Database& db) {
    auto st = db.prepare("SELECT value FROM _config WHERE key = 'metadata'");
    if (!st->step()) throw DatabaseError("not an infobase file: it keeps no configuration");
    SqlValue v = st->column(0);
    if (!std::holds_alternative<std::string>(v))
        throw DatabaseError("not an infobase file: its configuration is not text");
    return std::get<std::string>(v);
}

} // namespace bsl::infobase
