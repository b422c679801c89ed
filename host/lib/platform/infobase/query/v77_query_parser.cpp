#include "platform/infobase/query/v77_query_parser.h"

#include "bsl/core/decimal.h"
#include "platform/infobase/query/query_lexer.h"

namespace bsl::infobase::query {
namespace {

// One source of a variable: a catalog and the field path read from its items
// (ТекущийЭлемент is the item itself).
struct VariableSource {
    Name catalog;
    std::vector<Name> path;
    TextPosition at;
};

struct Variable {
    Name name;
    std::vector<VariableSource> sources;
};

enum class Marks { All, NotDeleted, Deleted };

bool is(const Token& t, const char* word) {
    return t.kind == Token::Kind::Word && t.folded == foldName(u(word));
}

ExprPtr clone(const Expr& e) {
    auto c = std::make_unique<Expr>();
    c->kind = e.kind;
    c->op = e.op;
    c->at = e.at;
    c->value = e.value;
    c->names = e.names;
    c->negated = e.negated;
    c->hierarchy = e.hierarchy;
    c->hasElse = e.hasElse;
    for (const ExprPtr& a : e.args)
        c->args.push_back(clone(*a));
    return c;
}

ExprPtr make(Expr::Kind kind, TextPosition at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->at = at;
    return e;
}

ExprPtr binary(Expr::Op op, ExprPtr a, ExprPtr b, TextPosition at) {
    auto e = make(Expr::Kind::Binary, at);
    e->op = op;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const Configuration& config)
        : t_(std::move(tokens)), config_(config) {}

    V77Query parse() {
        while (cur().kind != Token::Kind::End) {
            if (acceptSymbol(U";")) continue;
            statement();
            if (cur().kind != Token::Kind::End) expectSymbol(U";");
        }
        return build();
    }

private:
    std::vector<Token> t_;
    size_t i_ = 0;
    const Configuration& config_;
    std::vector<Variable> variables_;
    std::vector<ExprPtr> conditions_; // over variable names and caller names
    std::vector<Grouping> groupings_;
    std::vector<Total> totals_;
    Marks marks_ = Marks::All;
    int depth_ = 0;

    const Token& cur() const { return t_[i_]; }
    Token take() {
        Token t = t_[i_];
        if (i_ + 1 < t_.size()) ++i_;
        return t;
    }
    bool isSymbol(StrView s) const { return cur().kind == Token::Kind::Symbol && cur().text == s; }
    bool acceptSymbol(StrView s) {
        if (!isSymbol(s)) return false;
        take();
        return true;
    }
    void expectSymbol(StrView s) {
        if (!acceptSymbol(s)) unexpected();
    }
    bool acceptWord(const char* w) {
        if (!is(cur(), w)) return false;
        take();
        return true;
    }
    [[noreturn]] static void fail(const Str& reason, TextPosition at) {
        throw ScriptError(reason, at);
    }
    [[noreturn]] void unexpected() const {
        const Token& t = cur();
        if (t.kind == Token::Kind::End) fail(u("Неожиданный конец текста запроса"), t.at);
        Str shown = t.kind == Token::Kind::String ? U"\"" + t.text + U"\"" : t.text;
        fail(u("Синтаксическая ошибка \"") + shown + U"\"", t.at);
    }
    Name word() {
        if (cur().kind != Token::Kind::Word) unexpected();
        Token t = take();
        return Name{t.text, t.folded};
    }
    const Variable* findVariable(const Str& folded) const {
        for (const Variable& v : variables_)
            if (v.name.folded == folded) return &v;
        return nullptr;
    }

    void statement() {
        TextPosition at = cur().at;
        if (acceptWord("Период")) {
            // The period bounds documents and registers; catalogs have none.
            while (cur().kind != Token::Kind::End && !isSymbol(U";"))
                take();
        } else if (acceptWord("Обрабатывать")) {
            Name what = word();
            if (what.folded == foldName(u("НеПомеченныеНаУдаление")))
                marks_ = Marks::NotDeleted;
            else if (what.folded == foldName(u("ПомеченныеНаУдаление")))
                marks_ = Marks::Deleted;
            else if (what.folded == foldName(u("Все")))
                marks_ = Marks::All;
            else
                fail(u("Синтаксическая ошибка \"") + what.written + U"\"", at);
        } else if (acceptWord("Условие")) {
            expectSymbol(U"(");
            conditions_.push_back(orExpr());
            expectSymbol(U")");
        } else if (acceptWord("Группировка")) {
            grouping(at);
        } else if (acceptWord("Функция")) {
            total(at);
        } else if (acceptWord("Без")) {
            if (!acceptWord("Итогов")) unexpected();
        } else {
            variable();
        }
    }

    void variable() {
        Variable v;
        v.name = word();
        if (findVariable(v.name.folded))
            fail(u("Повторное определение переменной \"") + v.name.written + U"\"", t_[i_ - 1].at);
        expectSymbol(U"=");
        do {
            VariableSource s;
            s.at = cur().at;
            Name kind = word();
            if (kind.folded != foldName(u("Справочник")))
                fail(u("Неверный источник данных \"") + kind.written + U"\"", s.at);
            expectSymbol(U".");
            s.catalog = word();
            if (!config_.findCatalog(s.catalog.written))
                fail(u("Справочник не найден \"") + s.catalog.written + U"\"", s.at);
            expectSymbol(U".");
            s.path.push_back(word());
            while (acceptSymbol(U"."))
                s.path.push_back(word());
            if (s.path.front().folded == foldName(u("ТекущийЭлемент")))
                s.path.front() = Name{u("Ссылка"), foldName(u("Ссылка"))};
            for (const VariableSource& other : v.sources)
                if (other.catalog.folded == s.catalog.folded)
                    fail(u("Повторный источник переменной \"") + v.name.written + U"\"", s.at);
            v.sources.push_back(std::move(s));
        } while (acceptSymbol(U","));
        variables_.push_back(std::move(v));
    }

    Name variableName() {
        TextPosition at = cur().at;
        Name n = word();
        if (!findVariable(n.folded)) fail(u("Переменная не определена \"") + n.written + U"\"", at);
        return n;
    }

    void grouping(TextPosition at) {
        Grouping g;
        g.at = at;
        g.field = variableName();
        while (acceptWord("Без")) {
            if (acceptWord("Групп"))
                g.withoutFolders = true;
            else if (acceptWord("Упорядочивания"))
                g.unordered = true;
            else
                unexpected();
        }
        for (const Grouping& other : groupings_)
            if (other.field.folded == g.field.folded)
                fail(u("Повторная группировка \"") + g.field.written + U"\"", at);
        groupings_.push_back(std::move(g));
    }

    void total(TextPosition at) {
        Total t;
        t.at = at;
        t.name = word();
        expectSymbol(U"=");
        TextPosition fnAt = cur().at;
        Name fn = word();
        static const std::pair<const char*, Total::Function> functions[] = {
            {"Сумма", Total::Function::Sum},       {"Количество", Total::Function::Count},
            {"Минимум", Total::Function::Min},     {"Максимум", Total::Function::Max},
            {"Среднее", Total::Function::Average},
        };
        bool known = false;
        for (const auto& [name, f] : functions)
            if (fn.folded == foldName(u(name))) {
                t.function = f;
                known = true;
            }
        if (!known) fail(u("Неизвестная функция \"") + fn.written + U"\"", fnAt);
        expectSymbol(U"(");
        t.field = variableName();
        expectSymbol(U")");
        totals_.push_back(std::move(t));
    }

    // --- conditions ---------------------------------------------------------

    ExprPtr orExpr() {
        if (++depth_ > 200) fail(u("Слишком сложное выражение"), cur().at);
        ExprPtr e = andExpr();
        while (is(cur(), "ИЛИ")) {
            TextPosition at = take().at;
            e = binary(Expr::Op::Or, std::move(e), andExpr(), at);
        }
        --depth_;
        return e;
    }
    ExprPtr andExpr() {
        ExprPtr e = notExpr();
        while (is(cur(), "И")) {
            TextPosition at = take().at;
            e = binary(Expr::Op::And, std::move(e), notExpr(), at);
        }
        return e;
    }
    ExprPtr notExpr() {
        if (is(cur(), "НЕ")) {
            TextPosition at = take().at;
            if (++depth_ > 200) fail(u("Слишком сложное выражение"), at);
            auto e = make(Expr::Kind::Unary, at);
            e->op = Expr::Op::Not;
            e->args.push_back(notExpr());
            --depth_;
            return e;
        }
        return comparison();
    }
    ExprPtr comparison() {
        ExprPtr a = operand();
        TextPosition at = cur().at;
        if (is(cur(), "В")) {
            take();
            // A list's groups stand for their contents, as Принадлежит has it.
            auto e = make(Expr::Kind::In, at);
            e->hierarchy = true;
            e->args.push_back(std::move(a));
            ExprPtr list = operand();
            if (list->kind != Expr::Kind::Parameter) fail(u("Ожидается список значений"), list->at);
            e->args.push_back(std::move(list));
            return e;
        }
        static const std::pair<const char32_t*, Expr::Op> ops[] = {
            {U"=", Expr::Op::Eq},  {U"<>", Expr::Op::Ne}, {U"<=", Expr::Op::Le},
            {U">=", Expr::Op::Ge}, {U"<", Expr::Op::Lt},  {U">", Expr::Op::Gt},
        };
        for (const auto& [symbol, op] : ops)
            if (acceptSymbol(symbol)) return binary(op, std::move(a), operand(), at);
        return a;
    }
    ExprPtr operand() {
        const Token& t = cur();
        if (acceptSymbol(U"(")) {
            ExprPtr e = orExpr();
            expectSymbol(U")");
            return e;
        }
        if (t.kind == Token::Kind::Number || t.kind == Token::Kind::String) {
            Token lit = take();
            auto e = make(Expr::Kind::Literal, lit.at);
            e->value = lit.kind == Token::Kind::String
                           ? Value::string(lit.text)
                           : Value::number(*Decimal::parse(toUtf8(lit.text)));
            return e;
        }
        if (t.kind != Token::Kind::Word) unexpected();
        TextPosition at = t.at;
        std::vector<Name> names{word()};
        while (acceptSymbol(U"."))
            names.push_back(word());
        if (findVariable(names.front().folded)) {
            auto e = make(Expr::Kind::Path, at);
            e->names = std::move(names);
            return e;
        }
        if (names.size() > 1)
            fail(u("Переменная не определена \"") + names.front().written + U"\"", at);
        auto e = make(Expr::Kind::Parameter, at);
        e->names = std::move(names);
        return e;
    }

    // --- the shared form ----------------------------------------------------

    // A condition for one catalog's part: each variable becomes that catalog's
    // field, or NULL where the variable reads nothing from the catalog.
    ExprPtr forPart(const Expr& e, const Name& catalog, const Name& alias) const {
        if (e.kind == Expr::Kind::Path) {
            const Variable* v = findVariable(e.names.front().folded);
            for (const VariableSource& s : v->sources)
                if (s.catalog.folded == catalog.folded) {
                    // A field read for the variable itself points at its source.
                    auto p = make(Expr::Kind::Path, e.at.line ? e.at : s.at);
                    p->names.push_back(alias);
                    p->names.insert(p->names.end(), s.path.begin(), s.path.end());
                    p->names.insert(p->names.end(), e.names.begin() + 1, e.names.end());
                    return p;
                }
            auto null = make(Expr::Kind::Literal, e.at);
            null->value = Value::null();
            return null;
        }
        ExprPtr c = clone(e);
        for (size_t i = 0; i < e.args.size(); ++i)
            c->args[i] = forPart(*e.args[i], catalog, alias);
        return c;
    }

    static void collectParameters(const Expr& e, std::vector<Name>& out) {
        if (e.kind == Expr::Kind::Parameter) {
            for (const Name& n : out)
                if (n.folded == e.names[0].folded) return;
            out.push_back(e.names[0]);
        }
        for (const ExprPtr& a : e.args)
            collectParameters(*a, out);
    }

    ExprPtr field(const Name& alias, const char* name, TextPosition at) const {
        auto p = make(Expr::Kind::Path, at);
        p->names = {alias, Name{u(name), foldName(u(name))}};
        return p;
    }
    ExprPtr boolean(bool b, TextPosition at) const {
        auto l = make(Expr::Kind::Literal, at);
        l->value = Value::boolean(b);
        return l;
    }

    V77Query build() {
        V77Query out;
        if (variables_.empty()) fail(u("В запросе не определено ни одной переменной"), cur().at);
        std::vector<Name> catalogs;
        for (const Variable& v : variables_) {
            out.variables.push_back(v.name);
            for (const VariableSource& s : v.sources) {
                bool seen = false;
                for (const Name& c : catalogs)
                    seen = seen || c.folded == s.catalog.folded;
                if (!seen) catalogs.push_back(s.catalog);
            }
        }
        for (const Name& catalog : catalogs) {
            Select part;
            part.unionAll = true;
            Source src;
            src.table.parts = {Name{u("Справочник"), foldName(u("Справочник"))}, catalog};
            src.alias = catalog;
            part.sources.push_back(std::move(src));
            for (const Variable& v : variables_) {
                SelectField f;
                f.alias = v.name;
                auto path = make(Expr::Kind::Path, {});
                path->names = {v.name};
                f.expr = forPart(*path, catalog, catalog);
                part.fields.push_back(std::move(f));
            }
            // The query walks items; groups are what the items are grouped in.
            TextPosition none{};
            std::vector<ExprPtr> filters;
            if (config_.findCatalog(catalog.written)->hierarchical)
                filters.push_back(binary(Expr::Op::Eq, field(catalog, "ЭтоГруппа", none),
                                         boolean(false, none), none));
            if (marks_ != Marks::All)
                filters.push_back(binary(Expr::Op::Eq, field(catalog, "ПометкаУдаления", none),
                                         boolean(marks_ == Marks::Deleted, none), none));
            for (const ExprPtr& c : conditions_)
                filters.push_back(forPart(*c, catalog, catalog));
            ExprPtr where;
            for (ExprPtr& f : filters) {
                TextPosition at = f->at;
                where = where ? binary(Expr::Op::And, std::move(where), std::move(f), at)
                              : std::move(f);
            }
            part.where = std::move(where);
            out.query.parts.push_back(std::move(part));
        }
        for (const ExprPtr& c : conditions_)
            collectParameters(*c, out.callerNames);
        out.query.groupings = std::move(groupings_);
        out.query.totals = std::move(totals_);
        return out;
    }
};

} // namespace

V77Query parseV77Query(StrView text, const Configuration& config) {
    return Parser(tokenizeQuery(text), config).parse();
}

} // namespace bsl::infobase::query
