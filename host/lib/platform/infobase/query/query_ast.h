// The parsed form of a query text: what the parser gives the translator.
// Names are kept as written (for error texts) and folded (for look-ups).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "bsl/core/errors.h"
#include "bsl/core/value.h"

namespace bsl::infobase::query {

struct Name {
    Str written;
    Str folded;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind {
        Literal,   // value
        Parameter, // names[0]
        Path,      // names: alias or field, then fields through references
        ValueOf,   // ЗНАЧЕНИЕ(names...)
        Function,  // names[0] (folded upper), args
        Unary,     // op: Neg, Not; args[0]
        Binary,    // op: arithmetic, logic or comparison; args[0], args[1]
        In,        // args[0] В (args[1..]); hierarchy for В ИЕРАРХИИ; negated
        IsNull,    // args[0] ЕСТЬ [НЕ] NULL; negated
        Like,      // args[0] ПОДОБНО args[1] [СПЕЦСИМВОЛ args[2]]; negated
        Between,   // args[0] МЕЖДУ args[1] И args[2]; negated
        Case,      // pairs of (when, then) args, then the else arg when hasElse
    };
    enum class Op { None, Add, Sub, Mul, Div, Neg, Not, And, Or, Eq, Ne, Lt, Gt, Le, Ge };

    Kind kind = Kind::Literal;
    Op op = Op::None;
    TextPosition at;
    Value value;
    std::vector<Name> names;
    std::vector<ExprPtr> args;
    bool negated = false;
    bool hierarchy = false;
    bool hasElse = false;
};

// Справочник.X, Справочник.X.ТабличнаяЧасть, РегистрСведений.Y, Перечисление.Z.
struct TableName {
    std::vector<Name> parts;
    TextPosition at;
};

struct Source {
    enum class Join { First, Comma, Left, Right, Full, Inner };
    Join join = Join::First;
    TableName table;
    Name alias; // the last part of the table's name when none is written
    ExprPtr on; // joins only
};

struct SelectField {
    ExprPtr expr;
    Name alias; // empty when the text gives none
    TextPosition at;
};

struct Select {
    TextPosition at;
    bool distinct = false;
    std::optional<int64_t> top;
    std::vector<SelectField> fields;
    std::vector<Source> sources;
    ExprPtr where;
    bool unionAll = false; // how this part joins the previous one
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

// A level of the result's groups: the records are ordered by the field (a
// result column) and walked level by level, each level inside the one above.
struct Grouping {
    Name field;
    bool withoutFolders = false; // без групп: a catalog's groups are no records of their own
    bool unordered = false;      // без упорядочивания: in the order the rows come
    TextPosition at;
};

// A total computed over each group's rows (and over all of them).
struct Total {
    enum class Function { Sum, Count, Min, Max, Average };
    Function function = Function::Sum;
    Name name;  // what the total is read by
    Name field; // the result column it is computed over
    TextPosition at;
};

struct Query {
    std::vector<Select> parts; // joined by ОБЪЕДИНИТЬ [ВСЕ]
    std::vector<OrderItem> order;
    std::vector<Grouping> groupings; // outermost first
    std::vector<Total> totals;
};

} // namespace bsl::infobase::query
