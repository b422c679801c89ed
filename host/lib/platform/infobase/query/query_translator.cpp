#include "platform/infobase/query/query_translator.h"

#include <map>
#include <optional>

#include "bsl/stdlib/collections.h"
#include "platform/infobase/infobase.h"

namespace bsl::infobase::query {
namespace {

using Kind = FieldType::Kind;

// An SQL expression with every type its value may have (empty: unknown).
struct Typed {
    std::string sql;
    TypeDescription type;
};

TypeDescription typeOf(Kind kind) {
    FieldType t;
    t.kind = kind;
    return TypeDescription{{t}};
}

TypeDescription refType(Kind kind, const Str& target) {
    FieldType t;
    t.kind = kind;
    t.target = target;
    return TypeDescription{{t}};
}

bool sameType(const FieldType& a, const FieldType& b) {
    return a.kind == b.kind && (!a.isReference() || sameName(a.target, b.target));
}

void mergeInto(TypeDescription& into, const TypeDescription& more) {
    for (const FieldType& t : more.types) {
        bool known = false;
        for (const FieldType& have : into.types)
            known = known || sameType(have, t);
        if (!known) into.types.push_back(t);
    }
}

bool has(const TypeDescription& type, Kind kind) {
    for (const FieldType& t : type.types)
        if (t.kind == kind) return true;
    return false;
}

bool isName(const Str& folded, const char* ru, const char* en) {
    return folded == foldName(u(ru)) || folded == foldName(u(en));
}

Str joined(const std::vector<Name>& names) {
    Str out;
    for (const Name& n : names) {
        if (!out.empty()) out += U'.';
        out += n.written;
    }
    return out;
}

std::string quoted(const Str& text) {
    std::string out = "'";
    for (char c : toUtf8(text)) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A column of a table with its type.
struct Column {
    std::string name;
    TypeDescription type;
};

std::optional<Column> attributeColumn(const std::vector<Attribute>& attributes, const Str& folded) {
    for (const Attribute& a : attributes)
        if (foldName(a.name) == folded) return Column{a.column, a.type};
    return std::nullopt;
}

std::optional<Column> catalogColumn(const Catalog& c, const Str& f) {
    if (isName(f, "Ссылка", "Ref")) return Column{"_id", refType(Kind::CatalogRef, c.name)};
    if (isName(f, "ПометкаУдаления", "DeletionMark"))
        return Column{"_deleted", typeOf(Kind::Boolean)};
    if (c.descriptionLength > 0 && isName(f, "Наименование", "Description"))
        return Column{"_description", typeOf(Kind::String)};
    if (c.codeLength > 0 && isName(f, "Код", "Code")) return Column{"_code", typeOf(Kind::String)};
    if (c.hierarchical && isName(f, "Родитель", "Parent"))
        return Column{"_parent", refType(Kind::CatalogRef, c.name)};
    if (c.hierarchical && isName(f, "ЭтоГруппа", "IsFolder"))
        return Column{"_folder", typeOf(Kind::Boolean)};
    return attributeColumn(c.attributes, f);
}

std::optional<Column> sectionColumn(const Catalog& owner, const TabularSection& s, const Str& f) {
    if (isName(f, "Ссылка", "Ref")) return Column{"_owner", refType(Kind::CatalogRef, owner.name)};
    if (isName(f, "НомерСтроки", "LineNumber")) return Column{"_line", typeOf(Kind::Number)};
    return attributeColumn(s.attributes, f);
}

std::optional<Column> registerColumn(const InformationRegister& r, const Str& f) {
    if (auto c = attributeColumn(r.dimensions, f)) return c;
    if (auto c = attributeColumn(r.resources, f)) return c;
    return attributeColumn(r.attributes, f);
}

std::optional<Column> enumerationColumn(const Enumeration& e, const Str& f) {
    if (isName(f, "Ссылка", "Ref")) return Column{"_id", refType(Kind::EnumRef, e.name)};
    if (isName(f, "Порядок", "Order")) return Column{"_order", typeOf(Kind::Number)};
    return std::nullopt;
}

// A table of the FROM clause under its alias.
struct Bound {
    Name alias;
    std::string sqlAlias;
    std::string table;
    const Catalog* catalog = nullptr; // a catalog's table, or the owner of a section
    const TabularSection* section = nullptr;
    const InformationRegister* infoRegister = nullptr;
    const Enumeration* enumeration = nullptr;

    std::optional<Column> column(const Str& folded) const {
        if (section) return sectionColumn(*catalog, *section, folded);
        if (catalog) return catalogColumn(*catalog, folded);
        if (infoRegister) return registerColumn(*infoRegister, folded);
        return enumerationColumn(*enumeration, folded);
    }
};

class Translator {
public:
    Translator(const Configuration& config, const ParameterLookup& parameter)
        : config_(config), parameter_(parameter) {}

    SqlQuery translate(const Query& q) {
        SqlQuery out;
        std::vector<std::vector<Typed>> fieldsByPart;
        bool compound = q.parts.size() > 1;
        std::string sql;
        for (size_t p = 0; p < q.parts.size(); ++p) {
            const Select& s = q.parts[p];
            std::vector<Typed> fields;
            std::string part = select(s, fields);
            if (p == 0) {
                out.columns = columnNames(s);
            } else {
                if (fields.size() != out.columns.size())
                    fail("Различное количество полей в объединяемых запросах", s.at);
                sql += s.unionAll ? " UNION ALL " : " UNION ";
            }
            for (size_t i = 0; i < fields.size(); ++i)
                mergeInto(out.columns[i].type, fields[i].type);
            if (s.top && compound)
                part = "SELECT * FROM (" + part + " LIMIT " + std::to_string(*s.top) + ")";
            sql += part;
            if (p == 0) firstScope_ = scope_;
        }
        // Groups are walked from consecutive rows: the rows come ordered by
        // the grouped fields first, outermost first.
        std::vector<std::string> terms;
        for (const Grouping& g : q.groupings) {
            int column = -1;
            for (size_t i = 0; i < out.columns.size(); ++i)
                if (foldName(out.columns[i].name) == g.field.folded) column = static_cast<int>(i);
            if (column < 0) fail(u("Поле не найдено \"") + g.field.written + U"\"", g.at);
            if (g.unordered) continue;
            terms.push_back(std::to_string(column + 1) +
                            (has(out.columns[column].type, Kind::String) ? " COLLATE BSL" : ""));
        }
        for (const OrderItem& item : q.order)
            terms.push_back(orderTerm(q, out.columns, item) + (item.descending ? " DESC" : ""));
        for (size_t i = 0; i < terms.size(); ++i)
            sql += (i ? ", " : " ORDER BY ") + terms[i];
        if (!compound && q.parts[0].top) sql += " LIMIT " + std::to_string(*q.parts[0].top);
        out.sql = ctes_.empty() ? std::move(sql) : "WITH RECURSIVE " + ctes_ + " " + sql;
        out.bindings = std::move(bindings_);
        return out;
    }

private:
    const Configuration& config_;
    const ParameterLookup& parameter_;
    std::vector<SqlValue> bindings_;
    std::vector<Bound> scope_;      // the sources visible to the expression being translated
    std::vector<Bound> firstScope_; // the first part's, for УПОРЯДОЧИТЬ ПО
    std::string ctes_;              // hierarchy tables, put before the statement
    std::map<std::string, std::string> closures_;
    int closureCount_ = 0;
    int aliasCount_ = 0;

    [[noreturn]] static void fail(std::string_view reason, TextPosition at) {
        throw ScriptError(fromUtf8(reason), at);
    }
    [[noreturn]] static void fail(const Str& reason, TextPosition at) {
        throw ScriptError(reason, at);
    }

    std::string newAlias() { return "t" + std::to_string(++aliasCount_); }

    std::vector<ResultColumn> columnNames(const Select& s) {
        std::vector<ResultColumn> cols;
        for (size_t i = 0; i < s.fields.size(); ++i) {
            const SelectField& f = s.fields[i];
            Str name = !f.alias.written.empty() ? f.alias.written
                       : f.expr->kind == Expr::Kind::Path
                           ? f.expr->names.back().written
                           : u("Поле") + fromUtf8(std::to_string(i + 1));
            // Two fields of one name: the later ones are numbered, as the
            // platform names them when no alias is written.
            Str unique = name;
            for (int n = 1;; ++n) {
                bool taken = false;
                for (const ResultColumn& c : cols)
                    taken = taken || sameName(c.name, unique);
                if (!taken) break;
                unique = name + fromUtf8(std::to_string(n));
            }
            cols.push_back(ResultColumn{unique, {}});
        }
        return cols;
    }

    std::string select(const Select& s, std::vector<Typed>& fields) {
        scope_.clear();
        std::string from;
        for (const Source& src : s.sources) {
            Bound b = bind(src);
            for (const Bound& other : scope_)
                if (other.alias.folded == b.alias.folded)
                    fail(u("Повторяющийся псевдоним \"") + b.alias.written + U"\"", src.table.at);
            scope_.push_back(b);
            std::string table = b.table + " AS " + b.sqlAlias;
            switch (src.join) {
            case Source::Join::First:
                from = table;
                break;
            case Source::Join::Comma:
                from += ", " + table;
                break;
            default: {
                static const char* const kinds[] = {
                    "", "", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " INNER JOIN "};
                from += kinds[static_cast<int>(src.join)] + table + " ON " + condition(*src.on).sql;
            }
            }
        }
        std::string sql = s.distinct ? "SELECT DISTINCT " : "SELECT ";
        for (size_t i = 0; i < s.fields.size(); ++i) {
            Typed t = expr(*s.fields[i].expr);
            if (i) sql += ", ";
            sql += t.sql + " AS c" + std::to_string(i);
            fields.push_back(std::move(t));
        }
        if (!from.empty()) sql += " FROM " + from;
        if (s.where) sql += " WHERE " + condition(*s.where).sql;
        return sql;
    }

    Bound bind(const Source& src) {
        const std::vector<Name>& parts = src.table.parts;
        Bound b;
        b.alias = src.alias;
        b.sqlAlias = newAlias();
        auto notFound = [&]() -> Bound {
            fail(u("Таблица не найдена \"") + joined(parts) + U"\"", src.table.at);
        };
        const Str& kind = parts[0].folded;
        if (isName(kind, "Справочник", "Catalog") && (parts.size() == 2 || parts.size() == 3)) {
            b.catalog = config_.findCatalog(parts[1].written);
            if (!b.catalog) return notFound();
            b.table = b.catalog->table;
            if (parts.size() == 3) {
                b.section = b.catalog->findTabularSection(parts[2].written);
                if (!b.section) return notFound();
                b.table = b.section->table;
            }
        } else if (isName(kind, "РегистрСведений", "InformationRegister") && parts.size() == 2) {
            b.infoRegister = config_.findRegister(parts[1].written);
            if (!b.infoRegister) return notFound();
            b.table = b.infoRegister->table;
        } else if (isName(kind, "Перечисление", "Enum") && parts.size() == 2) {
            b.enumeration = config_.findEnumeration(parts[1].written);
            if (!b.enumeration) return notFound();
            b.table = b.enumeration->table;
        } else {
            return notFound();
        }
        return b;
    }

    // Comparisons of strings ignore case, as the platform's do.
    static std::string collated(const Typed& a, const Typed& b) {
        return has(a.type, Kind::String) || has(b.type, Kind::String) ? " COLLATE BSL" : "";
    }

    Typed condition(const Expr& e) { return expr(e); }

    Typed expr(const Expr& e) {
        switch (e.kind) {
        case Expr::Kind::Literal:
            return literal(e.value);
        case Expr::Kind::Parameter:
            return scalarParameter(e);
        case Expr::Kind::Path:
            return path(e);
        case Expr::Kind::ValueOf:
            return valueOf(e);
        case Expr::Kind::Function: {
            Typed a = expr(*e.args[0]), b = expr(*e.args[1]);
            mergeInto(a.type, b.type);
            return Typed{"COALESCE(" + a.sql + ", " + b.sql + ")", a.type};
        }
        case Expr::Kind::Unary: {
            Typed a = expr(*e.args[0]);
            if (e.op == Expr::Op::Neg) return Typed{"(-" + a.sql + ")", typeOf(Kind::Number)};
            return Typed{"(NOT " + a.sql + ")", typeOf(Kind::Boolean)};
        }
        case Expr::Kind::Binary:
            return binary(e);
        case Expr::Kind::In:
            return in(e);
        case Expr::Kind::IsNull:
            return Typed{"(" + expr(*e.args[0]).sql + (e.negated ? " IS NOT NULL)" : " IS NULL)"),
                         typeOf(Kind::Boolean)};
        case Expr::Kind::Like: {
            std::string sql = "bsl_like(" + expr(*e.args[0]).sql + ", " + expr(*e.args[1]).sql;
            if (e.args.size() > 2) sql += ", " + expr(*e.args[2]).sql;
            sql += ")";
            return Typed{e.negated ? "(NOT " + sql + ")" : sql, typeOf(Kind::Boolean)};
        }
        case Expr::Kind::Between: {
            Typed a = expr(*e.args[0]), lo = expr(*e.args[1]), hi = expr(*e.args[2]);
            std::string c = collated(a, lo) + "";
            if (c.empty()) c = collated(a, hi);
            return Typed{"(" + a.sql + c + (e.negated ? " NOT" : "") + " BETWEEN " + lo.sql +
                             " AND " + hi.sql + ")",
                         typeOf(Kind::Boolean)};
        }
        case Expr::Kind::Case: {
            std::string sql = "CASE";
            TypeDescription type;
            size_t pairs = (e.args.size() - (e.hasElse ? 1 : 0)) / 2;
            for (size_t i = 0; i < pairs; ++i) {
                Typed then = expr(*e.args[2 * i + 1]);
                sql += " WHEN " + expr(*e.args[2 * i]).sql + " THEN " + then.sql;
                mergeInto(type, then.type);
            }
            if (e.hasElse) {
                Typed otherwise = expr(*e.args.back());
                sql += " ELSE " + otherwise.sql;
                mergeInto(type, otherwise.type);
            }
            return Typed{sql + " END", type};
        }
        }
        fail("Неверное выражение", e.at);
    }

    Typed literal(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Boolean:
            return Typed{v.asBoolean() ? "1" : "0", typeOf(Kind::Boolean)};
        case Value::Kind::Number:
            return Typed{v.asNumber().toString(), typeOf(Kind::Number)};
        case Value::Kind::String:
            return Typed{quoted(v.asString()), typeOf(Kind::String)};
        case Value::Kind::Date:
            return Typed{std::to_string(v.asDate().seconds()), typeOf(Kind::Date)};
        default:
            return Typed{"NULL", {}};
        }
    }

    Typed binary(const Expr& e) {
        Typed a = expr(*e.args[0]), b = expr(*e.args[1]);
        auto wrap = [&](const char* op, TypeDescription type) {
            return Typed{"(" + a.sql + op + b.sql + ")", std::move(type)};
        };
        switch (e.op) {
        case Expr::Op::Add:
            if (has(a.type, Kind::String) || has(b.type, Kind::String))
                return wrap(" || ", typeOf(Kind::String));
            return wrap(" + ", typeOf(Kind::Number));
        case Expr::Op::Sub:
            return wrap(" - ", typeOf(Kind::Number));
        case Expr::Op::Mul:
            return wrap(" * ", typeOf(Kind::Number));
        case Expr::Op::Div:
            // SQLite divides integers without a remainder; the language never does.
            return Typed{"(CAST(" + a.sql + " AS REAL) / " + b.sql + ")", typeOf(Kind::Number)};
        case Expr::Op::And:
            return wrap(" AND ", typeOf(Kind::Boolean));
        case Expr::Op::Or:
            return wrap(" OR ", typeOf(Kind::Boolean));
        default:
            break;
        }
        static const std::pair<Expr::Op, const char*> comparisons[] = {
            {Expr::Op::Eq, " = "}, {Expr::Op::Ne, " <> "}, {Expr::Op::Lt, " < "},
            {Expr::Op::Gt, " > "}, {Expr::Op::Le, " <= "}, {Expr::Op::Ge, " >= "}};
        for (const auto& [op, text] : comparisons)
            if (op == e.op)
                return Typed{"(" + a.sql + text + b.sql + collated(a, b) + ")",
                             typeOf(Kind::Boolean)};
        fail("Неверное выражение", e.at);
    }

    // --- parameters -------------------------------------------------------

    const Value& parameterValue(const Expr& e) {
        const Value* v = parameter_(e.names[0].folded);
        if (!v) fail(u("Не задано значение параметра \"") + e.names[0].written + U"\"", e.at);
        return *v;
    }

    static const std::vector<Value>* collectionItems(const Value& v,
                                                     std::vector<Value>& listValues) {
        if (!v.isObject()) return nullptr;
        if (auto* a = dynamic_cast<ArrayObject*>(v.asObject().get())) return &a->items;
        if (auto* l = dynamic_cast<ValueListObject*>(v.asObject().get())) {
            for (const auto& item : l->items)
                listValues.push_back(item->value);
            return &listValues;
        }
        return nullptr;
    }

    TypeDescription typeOfValue(const Value& v, const SqlValue& stored) {
        switch (v.kind()) {
        case Value::Kind::Boolean:
            return typeOf(Kind::Boolean);
        case Value::Kind::Number:
            return typeOf(Kind::Number);
        case Value::Kind::String:
            return typeOf(Kind::String);
        case Value::Kind::Date:
            return typeOf(Kind::Date);
        case Value::Kind::Object:
            if (auto* id = std::get_if<int64_t>(&stored)) {
                uint32_t code = refTypeCode(*id);
                if (const Catalog* c = config_.catalogByTypeCode(code))
                    return refType(Kind::CatalogRef, c->name);
                if (const Enumeration* en = config_.enumerationByTypeCode(code))
                    return refType(Kind::EnumRef, en->name);
            }
            return {};
        default:
            return {};
        }
    }

    Typed bindValue(const Value& v, const Expr& at) {
        SqlValue stored;
        try {
            stored = toSql(v);
        } catch (const ScriptError& err) {
            fail(err.text() + U" \"" + at.names[0].written + U"\"", at.at);
        }
        TypeDescription type = typeOfValue(v, stored);
        bindings_.push_back(std::move(stored));
        return Typed{"?" + std::to_string(bindings_.size()), std::move(type)};
    }

    Typed scalarParameter(const Expr& e) {
        const Value& v = parameterValue(e);
        std::vector<Value> listValues;
        if (collectionItems(v, listValues))
            fail(u("Список значений допустим только в условии В (\"") + e.names[0].written + U"\")",
                 e.at);
        return bindValue(v, e);
    }

    // Items of В (...): a parameter holding a list or an array gives its values.
    std::vector<Typed> listItems(const Expr& e) {
        std::vector<Typed> items;
        for (size_t i = 1; i < e.args.size(); ++i) {
            const Expr& item = *e.args[i];
            if (item.kind == Expr::Kind::Parameter) {
                const Value& v = parameterValue(item);
                std::vector<Value> listValues;
                if (const std::vector<Value>* values = collectionItems(v, listValues)) {
                    for (const Value& each : *values)
                        items.push_back(bindValue(each, item));
                    continue;
                }
            }
            items.push_back(expr(item));
        }
        return items;
    }

    Typed in(const Expr& e) {
        Typed left = expr(*e.args[0]);
        std::vector<Typed> items = listItems(e);
        std::string list;
        TypeDescription itemTypes;
        for (const Typed& t : items) {
            if (!list.empty()) list += ", ";
            list += t.sql;
            mergeInto(itemTypes, t.type);
        }
        std::string not_ = e.negated ? " NOT" : "";
        std::vector<const Catalog*> trees;
        if (e.hierarchy)
            for (const FieldType& t : left.type.types)
                if (t.kind == Kind::CatalogRef)
                    if (const Catalog* c = config_.findCatalog(t.target); c && c->hierarchical)
                        trees.push_back(c);
        if (trees.empty() || items.empty())
            return Typed{"(" + left.sql + collated(left, Typed{"", itemTypes}) + not_ + " IN (" +
                             list + "))",
                         typeOf(Kind::Boolean)};
        return Typed{"(" + left.sql + not_ + " IN (SELECT id FROM " + closure(e, items, trees) +
                         "))",
                     typeOf(Kind::Boolean)};
    }

    // The listed references and everything below them: groups within groups
    // and their items. The empty reference is the parent of the top level, so
    // it brings in the whole catalog. The table is made once for the whole
    // statement, and the parts of a union that ask about the same parameters
    // share it.
    std::string closure(const Expr& e, const std::vector<Typed>& items,
                        const std::vector<const Catalog*>& trees) {
        bool onlyParameters = true;
        std::string key;
        for (size_t i = 1; i < e.args.size(); ++i) {
            onlyParameters = onlyParameters && e.args[i]->kind == Expr::Kind::Parameter;
            if (onlyParameters) key += toUtf8(e.args[i]->names[0].folded) + ",";
        }
        for (const Catalog* c : trees)
            key += ";" + c->table;
        if (onlyParameters)
            if (auto it = closures_.find(key); it != closures_.end()) {
                // The items are the latest bindings, and the shared table has its own.
                bindings_.resize(bindings_.size() - items.size());
                return it->second;
            }
        std::string name = "h" + std::to_string(++closureCount_);
        std::string rows;
        for (const Typed& t : items)
            rows += (rows.empty() ? "VALUES (" : ", (") + t.sql + ")";
        std::string below;
        for (const Catalog* c : trees)
            below += " UNION SELECT x._id FROM " + c->table + " AS x JOIN " + name +
                     " ON x._parent = " + name + ".id";
        ctes_ += (ctes_.empty() ? "" : ", ") + name + "(id) AS (" + rows + below + ")";
        if (onlyParameters) closures_.emplace(key, name);
        return name;
    }

    // --- names --------------------------------------------------------------

    [[noreturn]] void fieldNotFound(const Expr& e) {
        fail(u("Поле не найдено \"") + joined(e.names) + U"\"", e.at);
    }

    Typed path(const Expr& e) {
        const std::vector<Name>& n = e.names;
        Typed current;
        size_t next = 0;
        const Bound* source = nullptr;
        if (n.size() > 1)
            for (const Bound& b : scope_)
                if (b.alias.folded == n[0].folded) source = &b;
        if (source) {
            auto c = source->column(n[1].folded);
            if (!c) fieldNotFound(e);
            current = Typed{source->sqlAlias + "." + c->name, c->type};
            next = 2;
        } else {
            // A field named without its table: the one source that has it.
            const Bound* owner = nullptr;
            std::optional<Column> found;
            for (const Bound& b : scope_)
                if (auto c = b.column(n[0].folded)) {
                    if (owner) fail(u("Неоднозначное поле \"") + n[0].written + U"\"", e.at);
                    owner = &b;
                    found = c;
                }
            if (!owner) fieldNotFound(e);
            current = Typed{owner->sqlAlias + "." + found->name, found->type};
            next = 1;
        }
        for (; next < n.size(); ++next) {
            auto d = dereference(current, n[next].folded);
            if (!d) fieldNotFound(e);
            current = std::move(*d);
        }
        return current;
    }

    // A field of the item a reference points to; NULL for an empty, broken or
    // NULL reference and for a reference of a type that has no such field.
    std::optional<Typed> dereference(const Typed& base, const Str& field) {
        std::vector<Typed> lookups;
        for (const FieldType& t : base.type.types) {
            std::string table;
            std::optional<Column> c;
            if (t.kind == Kind::CatalogRef) {
                if (const Catalog* cat = config_.findCatalog(t.target)) {
                    c = catalogColumn(*cat, field);
                    table = cat->table;
                }
            } else if (t.kind == Kind::EnumRef) {
                if (const Enumeration* en = config_.findEnumeration(t.target)) {
                    c = enumerationColumn(*en, field);
                    table = en->table;
                }
            }
            if (c)
                lookups.push_back(Typed{"(SELECT " + c->name + " FROM " + table +
                                            " WHERE _id = " + base.sql + ")",
                                        c->type});
        }
        if (lookups.empty()) return std::nullopt;
        if (lookups.size() == 1) return lookups.front();
        Typed out{"COALESCE(", {}};
        for (size_t i = 0; i < lookups.size(); ++i) {
            out.sql += (i ? ", " : "") + lookups[i].sql;
            mergeInto(out.type, lookups[i].type);
        }
        out.sql += ")";
        return out;
    }

    // ЗНАЧЕНИЕ(Перечисление.X.Значение), ЗНАЧЕНИЕ(Справочник.X.ПустаяСсылка).
    Typed valueOf(const Expr& e) {
        const std::vector<Name>& n = e.names;
        auto notFound = [&]() -> Typed {
            fail(u("Неверные параметры \"ЗНАЧЕНИЕ\" (") + joined(n) + U")", e.at);
        };
        if (n.size() != 3) return notFound();
        bool empty = isName(n[2].folded, "ПустаяСсылка", "EmptyRef");
        if (isName(n[0].folded, "Перечисление", "Enum")) {
            const Enumeration* en = config_.findEnumeration(n[1].written);
            if (!en) return notFound();
            uint32_t number = 0;
            if (!empty) {
                int index = en->findValue(n[2].written);
                if (index < 0) return notFound();
                number = static_cast<uint32_t>(index + 1);
            }
            return Typed{std::to_string(makeRefId(en->typeCode, number)),
                         refType(Kind::EnumRef, en->name)};
        }
        if (isName(n[0].folded, "Справочник", "Catalog") && empty) {
            const Catalog* c = config_.findCatalog(n[1].written);
            if (!c) return notFound();
            return Typed{std::to_string(makeRefId(c->typeCode, 0)),
                         refType(Kind::CatalogRef, c->name)};
        }
        return notFound();
    }

    // --- УПОРЯДОЧИТЬ ПО -------------------------------------------------------

    static bool samePath(const Expr& a, const Expr& b) {
        if (a.kind != Expr::Kind::Path || b.kind != Expr::Kind::Path) return false;
        if (a.names.size() != b.names.size()) return false;
        for (size_t i = 0; i < a.names.size(); ++i)
            if (a.names[i].folded != b.names[i].folded) return false;
        return true;
    }

    // A result column by its alias or by the same field as selected, else
    // (one query, no union) any expression over its tables.
    std::string orderTerm(const Query& q, const std::vector<ResultColumn>& columns,
                          const OrderItem& item) {
        const Expr& e = *item.expr;
        for (size_t i = 0; i < columns.size(); ++i) {
            bool byAlias = e.kind == Expr::Kind::Path && e.names.size() == 1 &&
                           foldName(columns[i].name) == e.names[0].folded;
            if (byAlias || samePath(e, *q.parts[0].fields[i].expr))
                return std::to_string(i + 1) +
                       (has(columns[i].type, Kind::String) ? " COLLATE BSL" : "");
        }
        if (q.parts.size() > 1) {
            if (e.kind == Expr::Kind::Path) fieldNotFound(e);
            fail("Поле упорядочивания объединения должно быть полем выборки", e.at);
        }
        scope_ = firstScope_;
        Typed t = expr(e);
        return t.sql + (has(t.type, Kind::String) ? " COLLATE BSL" : "");
    }
};

} // namespace

SqlQuery translateQuery(const Query& query, const Configuration& config,
                        const ParameterLookup& parameter) {
    return Translator(config, parameter).translate(query);
}

} // namespace bsl::infobase::query
