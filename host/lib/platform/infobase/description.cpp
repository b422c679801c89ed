#include "platform/infobase/description.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bsl/core/decimal.h"
#include "platform/infobase/storage.h"
#include "platform/infobase/users.h"

namespace bsl::infobase {
namespace {

using Json = nlohmann::json;

[[noreturn]] void bad(const std::string& where, const std::string& what) {
    throw DescriptionError("infobase description, " + where + ": " + what);
}

std::string text(const Json& j, const char* key, const std::string& where, bool required = true) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) bad(where, std::string("\"") + key + "\" is missing");
        return {};
    }
    if (!it->is_string()) bad(where, std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

bool flag(const Json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) bad(where, std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

int integer(const Json& j, const char* key, int fallback, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 1000000)
        bad(where, std::string("\"") + key + "\" must be a whole number");
    return it->get<int>();
}

const Json& list(const Json& j, const char* key) {
    static const Json empty = Json::array();
    auto it = j.find(key);
    return it == j.end() ? empty : *it;
}

// Metadata names become SQL column values and identifiers of the language:
// letters, digits and underscores, not starting with a digit.
Str identifier(const Json& j, const std::string& where) {
    Str name = fromUtf8(text(j, "name", where));
    bool ok = !name.empty() && !isDigit(name[0]);
    for (char32_t c : name)
        ok = ok && (isLetter(c) || isDigit(c) || c == U'_');
    if (!ok) bad(where, "\"" + toUtf8(name) + "\" is not a valid name");
    return name;
}

bool parseParenthesised(const std::string& s, size_t open, int& a, int& b, bool& hasB) {
    if (s.back() != ')') return false;
    std::string inside = s.substr(open + 1, s.size() - open - 2);
    hasB = false;
    char tail = 0;
    if (std::sscanf(inside.c_str(), "%d,%d%c", &a, &b, &tail) == 2) {
        hasB = true;
        return a >= 0 && b >= 0;
    }
    return std::sscanf(inside.c_str(), "%d%c", &a, &tail) == 1 && a >= 0;
}

FieldType parseOneType(const std::string& s, const std::string& where) {
    FieldType t;
    auto startsWith = [&](const char* prefix) { return s.rfind(prefix, 0) == 0; };
    int a = 0, b = 0;
    bool hasB = false;
    if (s == "Строка") {
        t.kind = FieldType::Kind::String;
    } else if (startsWith("Строка(")) {
        if (!parseParenthesised(s, s.find('('), a, b, hasB) || hasB) bad(where, "bad type " + s);
        t.kind = FieldType::Kind::String;
        t.length = a;
    } else if (s == "Число") {
        t.kind = FieldType::Kind::Number;
        t.digits = 10;
    } else if (startsWith("Число(")) {
        if (!parseParenthesised(s, s.find('('), a, b, hasB) || a == 0 || (hasB && b > a))
            bad(where, "bad type " + s);
        t.kind = FieldType::Kind::Number;
        t.digits = a;
        t.fraction = hasB ? b : 0;
    } else if (s == "Дата") {
        t.kind = FieldType::Kind::Date;
    } else if (s == "Булево") {
        t.kind = FieldType::Kind::Boolean;
    } else if (startsWith("СправочникСсылка.")) {
        t.kind = FieldType::Kind::CatalogRef;
        t.target = fromUtf8(s.substr(std::string("СправочникСсылка.").size()));
    } else if (startsWith("ПеречислениеСсылка.")) {
        t.kind = FieldType::Kind::EnumRef;
        t.target = fromUtf8(s.substr(std::string("ПеречислениеСсылка.").size()));
    } else {
        bad(where, "unknown type " + s);
    }
    return t;
}

TypeDescription parseType(const Json& j, const std::string& where) {
    auto it = j.find("type");
    if (it == j.end()) bad(where, "\"type\" is missing");
    TypeDescription d;
    if (it->is_string()) {
        d.types.push_back(parseOneType(it->get<std::string>(), where));
    } else if (it->is_array() && !it->empty()) {
        for (const Json& one : *it) {
            if (!one.is_string()) bad(where, "a type must be a string");
            d.types.push_back(parseOneType(one.get<std::string>(), where));
        }
        if (d.types.size() > 1)
            for (const FieldType& t : d.types)
                if (!t.isReference()) bad(where, "a composite type holds references only");
    } else {
        bad(where, "\"type\" must be a string or a list of strings");
    }
    return d;
}

std::vector<Attribute> parseAttributes(const Json& owner, const char* key, const std::string& where,
                                       bool hierarchical) {
    std::vector<Attribute> out;
    for (const Json& a : list(owner, key)) {
        Attribute attr;
        attr.name = identifier(a, where);
        std::string at = where + "." + toUtf8(attr.name);
        attr.synonym = fromUtf8(text(a, "synonym", at, false));
        attr.type = parseType(a, at);
        std::string use = text(a, "use", at, false);
        if (use.empty() || use == "item") {
            attr.use = AttributeUse::Item;
        } else if (use == "folder" && hierarchical) {
            attr.use = AttributeUse::Folder;
        } else if (use == "both" && hierarchical) {
            attr.use = AttributeUse::Both;
        } else {
            bad(at, "\"use\" must be item, folder or both (folder and both in hierarchical "
                    "catalogs only)");
        }
        for (const Attribute& other : out)
            if (sameName(other.name, attr.name)) bad(at, "the name is used twice");
        out.push_back(std::move(attr));
    }
    return out;
}

Str synonymOr(const Json& j, const Str& name, const std::string& where) {
    std::string s = text(j, "synonym", where, false);
    return s.empty() ? name : fromUtf8(s);
}

void checkTypeTargets(const Configuration& c, const std::vector<Attribute>& attrs,
                      const std::string& where) {
    for (const Attribute& a : attrs)
        for (const FieldType& t : a.type.types) {
            if (t.kind == FieldType::Kind::CatalogRef && !c.findCatalog(t.target))
                bad(where + "." + toUtf8(a.name), "no catalog " + toUtf8(t.target));
            if (t.kind == FieldType::Kind::EnumRef && !c.findEnumeration(t.target))
                bad(where + "." + toUtf8(a.name), "no enumeration " + toUtf8(t.target));
        }
}

// ---- data ------------------------------------------------------------------

struct Loader {
    Configuration& config;
    Database& db;
    std::unordered_map<std::string, RefId> refs; // description key -> reference
    std::vector<uint32_t> counts;                // items per catalog so far

    // First pass: every item gets its reference, so values may point forward.
    void numberItems(const Catalog& c, const Json& items, const std::string& where) {
        for (const Json& item : items) {
            if (!item.is_object()) bad(where, "an item must be an object");
            uint32_t number = ++counts[c.typeCode - 1];
            std::string key = text(item, "ref", where, false);
            if (!key.empty() && !refs.emplace(key, makeRefId(c.typeCode, number)).second)
                bad(where, "ref \"" + key + "\" is used twice");
            bool group = flag(item, "group", where);
            if (item.contains("items")) {
                if (!group) bad(where, "only a group has items");
                numberItems(c, item["items"], where);
            }
        }
    }

    SqlValue value(const Attribute& a, const Json& v, const std::string& where) {
        const FieldType& first = a.type.types.front();
        if (v.is_null()) return SqlValue{};
        switch (first.kind) {
        case FieldType::Kind::String:
            if (!v.is_string()) bad(where, "a string is expected");
            return v.get<std::string>();
        case FieldType::Kind::Number: {
            if (v.is_number_integer()) return v.get<int64_t>();
            if (v.is_number()) return v.get<double>();
            if (v.is_string()) {
                auto d = Decimal::parse(v.get<std::string>());
                if (!d) bad(where, "a number is expected");
                if (auto i = d->toInt64()) return *i;
                return d->toDouble();
            }
            bad(where, "a number is expected");
        }
        case FieldType::Kind::Date:
            return dateValue(v, where);
        case FieldType::Kind::Boolean:
            if (!v.is_boolean()) bad(where, "true or false is expected");
            return int64_t(v.get<bool>() ? 1 : 0);
        case FieldType::Kind::CatalogRef:
        case FieldType::Kind::EnumRef:
            return referenceValue(a.type, v, where);
        }
        return SqlValue{};
    }

    SqlValue dateValue(const Json& v, const std::string& where) {
        if (!v.is_string()) bad(where, "a date \"YYYY-MM-DD[Thh:mm:ss]\" is expected");
        CivilTime t;
        std::string s = v.get<std::string>();
        char tail = 0;
        int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &t.year, &t.month, &t.day,
                            &t.hour, &t.minute, &t.second, &tail);
        if (n != 3 && n != 6) bad(where, "a date \"YYYY-MM-DD[Thh:mm:ss]\" is expected");
        auto d = DateTime::fromCivil(t);
        if (!d) bad(where, "no such date " + s);
        return d->seconds();
    }

    SqlValue referenceValue(const TypeDescription& type, const Json& v, const std::string& where) {
        if (!v.is_string()) bad(where, "a ref key or an enumeration value name is expected");
        std::string key = v.get<std::string>();
        for (const FieldType& t : type.types) {
            if (t.kind == FieldType::Kind::EnumRef) {
                const Enumeration* e = config.findEnumeration(t.target);
                int i = e->findValue(fromUtf8(key));
                if (i >= 0) return makeRefId(e->typeCode, uint32_t(i + 1));
            } else if (auto it = refs.find(key); it != refs.end()) {
                if (refTypeCode(it->second) == config.findCatalog(t.target)->typeCode)
                    return it->second;
            }
        }
        bad(where, "\"" + key + "\" is not a value of the field's type");
    }

    void bindAttributes(SqlStatement& st, int first, const std::vector<Attribute>& attrs,
                        const Json& values, bool isGroup, bool hierarchical,
                        const std::string& where) {
        if (!values.is_null() && !values.is_object()) bad(where, "\"values\" must be an object");
        if (values.is_object())
            for (auto it = values.begin(); it != values.end(); ++it) {
                bool known = false;
                for (const Attribute& a : attrs)
                    known = known || sameName(a.name, fromUtf8(it.key()));
                if (!known) bad(where, "no attribute " + it.key());
            }
        for (size_t i = 0; i < attrs.size(); ++i) {
            const Attribute& a = attrs[i];
            bool applies = !hierarchical || a.use == AttributeUse::Both ||
                           (a.use == AttributeUse::Folder) == isGroup;
            SqlValue v;
            const Json* given = nullptr;
            if (values.is_object())
                for (auto it = values.begin(); it != values.end(); ++it)
                    if (sameName(a.name, fromUtf8(it.key()))) given = &*it;
            std::string at = where + "." + toUtf8(a.name);
            if (!applies) {
                if (given) bad(at, "the attribute does not apply to this kind of row");
            } else {
                v = given ? value(a, *given, at) : emptyColumnValue(config, a);
            }
            st.bind(first + int(i), v);
        }
    }

    void insertItems(const Catalog& c, const Json& items, RefId parent, int64_t& order,
                     uint32_t& number, std::vector<std::unique_ptr<SqlStatement>>& tsInserts,
                     SqlStatement& insert, const std::string& where) {
        for (const Json& item : items) {
            RefId id = makeRefId(c.typeCode, ++number);
            bool group = flag(item, "group", where);
            if (group && !c.hierarchical) bad(where, "a group in a catalog without hierarchy");
            std::string desc = text(item, "description", where, false);
            std::string at = where + "[" + (desc.empty() ? std::to_string(number) : desc) + "]";
            char uuid[40];
            std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x", c.typeCode, number);
            insert.reset();
            insert.bind(1, id);
            insert.bind(2, std::string(uuid));
            insert.bind(3, int64_t(group));
            insert.bind(4, parent);
            insert.bind(5, text(item, "code", at, false));
            insert.bind(6, desc);
            insert.bind(7, int64_t(flag(item, "deleted", at)));
            insert.bind(8, ++order);
            bindAttributes(insert, 9, c.attributes, item.value("values", Json()), group,
                           c.hierarchical, at);
            insert.step();
            if (auto tab = item.find("tabular"); tab != item.end()) {
                if (group) bad(at, "a group has no tabular sections");
                for (auto it = tab->begin(); it != tab->end(); ++it) {
                    const TabularSection* ts = c.findTabularSection(fromUtf8(it.key()));
                    if (!ts) bad(at, "no tabular section " + it.key());
                    SqlStatement& st = *tsInserts[size_t(ts - c.tabularSections.data())];
                    int64_t line = 0;
                    for (const Json& row : *it) {
                        st.reset();
                        st.bind(1, id);
                        st.bind(2, ++line);
                        bindAttributes(st, 3, ts->attributes, row, false, false,
                                       at + "." + it.key());
                        st.step();
                    }
                }
            }
            if (item.contains("items"))
                insertItems(c, item["items"], id, order, number, tsInserts, insert, at);
        }
    }

    void loadCatalog(const Catalog& c, const Json& data) {
        std::string where = "catalog " + toUtf8(c.name);
        std::vector<std::unique_ptr<SqlStatement>> tsInserts;
        for (const TabularSection& ts : c.tabularSections)
            tsInserts.push_back(db.prepare(insertSql(ts.table, 2 + ts.attributes.size())));
        auto insert = db.prepare(insertSql(c.table, 8 + c.attributes.size()));
        int64_t order = 0;
        uint32_t number = 0;
        insertItems(c, data, makeRefId(c.typeCode, 0), order, number, tsInserts, *insert, where);
    }

    void loadRegister(const InformationRegister& r, const Json& records) {
        std::string where = "register " + toUtf8(r.name);
        std::vector<Attribute> fields = r.dimensions;
        fields.insert(fields.end(), r.resources.begin(), r.resources.end());
        fields.insert(fields.end(), r.attributes.begin(), r.attributes.end());
        auto insert = db.prepare(insertSql(r.table, 1 + fields.size()));
        int64_t line = 0;
        for (const Json& rec : records) {
            insert->reset();
            insert->bind(1, ++line);
            bindAttributes(*insert, 2, fields, rec, false, false,
                           where + "[" + std::to_string(line) + "]");
            insert->step();
        }
    }

    static std::string insertSql(const std::string& table, size_t columns) {
        std::string sql = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < columns; ++i)
            sql += i ? ",?" : "?";
        return sql + ")";
    }
};

} // namespace

Configuration parseConfiguration(std::string_view metadataJson) {
    Json j;
    try {
        j = Json::parse(metadataJson);
    } catch (const Json::parse_error& e) {
        throw DescriptionError(std::string("infobase description is not JSON: ") + e.what());
    }
    if (!j.is_object()) bad("top", "an object is expected");
    Configuration c;
    c.name = fromUtf8(text(j, "configuration", "top", false));
    for (const Json& e : list(j, "enumerations")) {
        Enumeration en;
        en.name = identifier(e, "enumerations");
        std::string where = "enumeration " + toUtf8(en.name);
        en.synonym = synonymOr(e, en.name, where);
        for (const Json& v : list(e, "values")) {
            EnumerationValue value;
            if (v.is_string()) {
                value.name = fromUtf8(v.get<std::string>());
                value.synonym = value.name;
            } else {
                value.name = identifier(v, where);
                value.synonym = synonymOr(v, value.name, where);
            }
            if (en.findValue(value.name) >= 0) bad(where, "a value name is used twice");
            en.values.push_back(std::move(value));
        }
        if (c.findEnumeration(en.name)) bad(where, "the name is used twice");
        c.enumerations.push_back(std::move(en));
    }
    for (const Json& k : list(j, "catalogs")) {
        Catalog cat;
        cat.name = identifier(k, "catalogs");
        std::string where = "catalog " + toUtf8(cat.name);
        cat.synonym = synonymOr(k, cat.name, where);
        cat.hierarchical = flag(k, "hierarchical", where);
        cat.codeLength = integer(k, "codeLength", 9, where);
        cat.descriptionLength = integer(k, "descriptionLength", 25, where);
        cat.attributes = parseAttributes(k, "attributes", where, cat.hierarchical);
        for (const Json& t : list(k, "tabularSections")) {
            TabularSection ts;
            ts.name = identifier(t, where);
            ts.synonym = synonymOr(t, ts.name, where);
            ts.attributes = parseAttributes(t, "attributes", where + "." + toUtf8(ts.name), false);
            cat.tabularSections.push_back(std::move(ts));
        }
        if (c.findCatalog(cat.name)) bad(where, "the name is used twice");
        c.catalogs.push_back(std::move(cat));
    }
    for (const Json& r : list(j, "registers")) {
        InformationRegister reg;
        reg.name = identifier(r, "registers");
        std::string where = "register " + toUtf8(reg.name);
        reg.synonym = synonymOr(r, reg.name, where);
        reg.dimensions = parseAttributes(r, "dimensions", where, false);
        reg.resources = parseAttributes(r, "resources", where, false);
        reg.attributes = parseAttributes(r, "attributes", where, false);
        if (c.findRegister(reg.name)) bad(where, "the name is used twice");
        c.registers.push_back(std::move(reg));
    }
    for (const Catalog& cat : c.catalogs) {
        std::string where = "catalog " + toUtf8(cat.name);
        checkTypeTargets(c, cat.attributes, where);
        for (const TabularSection& ts : cat.tabularSections)
            checkTypeTargets(c, ts.attributes, where + "." + toUtf8(ts.name));
    }
    for (const InformationRegister& r : c.registers) {
        std::string where = "register " + toUtf8(r.name);
        checkTypeTargets(c, r.dimensions, where);
        checkTypeTargets(c, r.resources, where);
        checkTypeTargets(c, r.attributes, where);
    }
    c.assignStorage();
    return c;
}

std::shared_ptr<Infobase> createInfobase(std::string_view descriptionJson,
                                         const std::string& databasePath) {
    Json j;
    try {
        j = Json::parse(descriptionJson);
    } catch (const Json::parse_error& e) {
        throw DescriptionError(std::string("infobase description is not JSON: ") + e.what());
    }
    // The file keeps the metadata without the data, to open without the description.
    Json metadata = j;
    for (Json& k : metadata["catalogs"])
        k.erase("data");
    for (Json& r : metadata["registers"])
        r.erase("records");
    metadata.erase("users"); // the users live in their own table
    std::string metadataText = metadata.dump();
    Configuration config = parseConfiguration(metadataText);

    std::unique_ptr<Database> db = openSqlite(databasePath, /*create*/ true);
    db->execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    db->begin();
    createTables(*db, config, metadataText);
    Loader loader{config, *db, {}, std::vector<uint32_t>(config.catalogs.size(), 0)};
    for (size_t i = 0; i < config.catalogs.size(); ++i)
        loader.numberItems(config.catalogs[i], list(j["catalogs"][i], "data"),
                           "catalog " + toUtf8(config.catalogs[i].name));
    for (size_t i = 0; i < config.catalogs.size(); ++i)
        loader.loadCatalog(config.catalogs[i], list(j["catalogs"][i], "data"));
    for (size_t i = 0; i < config.registers.size(); ++i)
        loader.loadRegister(config.registers[i], list(j["registers"][i], "records"));
    addDescribedUsers(*db, j.contains("users") ? j["users"] : Json());
    db->commit();
    createIndexes(*db, config);
    return std::make_shared<Infobase>(std::move(db), std::move(config));
}

std::shared_ptr<Infobase> createInfobaseFromFile(const std::string& descriptionPath,
                                                 const std::string& databasePath) {
    std::ifstream file(descriptionPath, std::ios::binary);
    if (!file) throw DescriptionError("infobase description " + descriptionPath + " not readable");
    std::stringstream s;
    s << file.rdbuf();
    return createInfobase(s.str(), databasePath);
}

} // namespace bsl::infobase
