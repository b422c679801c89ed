#include "platform/infobase/query/query_result.h"

#include "bsl/core/errors.h"

namespace bsl::infobase::query {
namespace {

// The one type of a column's declared ones that the stored value has: a
// reference by its type code, text as a string, other integers as the
// column's number, date or boolean.
std::optional<FieldType> storedType(const Configuration& config, const SqlValue& v,
                                    const TypeDescription& type) {
    using Kind = FieldType::Kind;
    if (std::holds_alternative<std::string>(v)) {
        for (const FieldType& t : type.types)
            if (t.kind == Kind::String) return t;
        return FieldType{Kind::String, {}, 0, 0, 0};
    }
    if (auto* id = std::get_if<int64_t>(&v)) {
        for (const FieldType& t : type.types) {
            if (t.kind == Kind::CatalogRef) {
                const Catalog* c = config.findCatalog(t.target);
                if (c && c->typeCode == refTypeCode(*id)) return t;
            } else if (t.kind == Kind::EnumRef) {
                const Enumeration* e = config.findEnumeration(t.target);
                if (e && e->typeCode == refTypeCode(*id)) return t;
            }
        }
        for (const FieldType& t : type.types)
            if (t.kind == Kind::Number || t.kind == Kind::Date || t.kind == Kind::Boolean) return t;
        if (type.isReference()) return type.types.front();
    }
    return FieldType{Kind::Number, {}, 0, 0, 0};
}

} // namespace

int ResultData::findColumn(const Str& folded) const {
    for (size_t i = 0; i < foldedNames.size(); ++i)
        if (foldedNames[i] == folded) return static_cast<int>(i);
    return -1;
}

Value ResultData::value(size_t row, size_t column) const {
    const SqlValue& v = rows[row][column];
    if (std::holds_alternative<std::monostate>(v)) return Value::null();
    // A reference names its type in its high half: no search of the declared
    // types (a walk reads one per record).
    if (auto* id = std::get_if<int64_t>(&v); id && mayHoldReference[column]) {
        const Configuration& config = infobase->configuration();
        uint32_t code = refTypeCode(*id);
        if (config.catalogByTypeCode(code) || config.enumerationByTypeCode(code))
            return infobase->reference(*id);
    }
    auto t = storedType(infobase->configuration(), v, columns[column].type);
    return fromSql(*infobase, v, TypeDescription{{*t}});
}

std::shared_ptr<const ResultData> runQuery(std::shared_ptr<Infobase> infobase,
                                           const SqlQuery& query, size_t maxRows) {
    auto data = std::make_shared<ResultData>();
    data->columns = query.columns;
    for (const ResultColumn& c : data->columns) {
        data->foldedNames.push_back(foldName(c.name));
        bool reference = false;
        for (const FieldType& t : c.type.types)
            reference = reference || t.isReference();
        data->mayHoldReference.push_back(reference);
    }
    try {
        auto st = infobase->database().prepare(query.sql);
        for (size_t i = 0; i < query.bindings.size(); ++i)
            st->bind(static_cast<int>(i + 1), query.bindings[i]);
        const int width = static_cast<int>(query.columns.size());
        while (st->step()) {
            if (data->rows.size() >= maxRows) raiseOutOfMemory();
            std::vector<SqlValue> row;
            row.reserve(query.columns.size());
            for (int c = 0; c < width; ++c)
                row.push_back(st->column(c));
            data->rows.push_back(std::move(row));
        }
    } catch (const DatabaseError& e) {
        raise(u("Ошибка выполнения запроса: ") + fromUtf8(e.what()));
    }
    data->infobase = std::move(infobase);
    return data;
}

} // namespace bsl::infobase::query
