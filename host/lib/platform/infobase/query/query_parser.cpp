#include "platform/infobase/query/query_parser.h"

#include "bsl/core/date_time.h"
#include "platform/infobase/query/query_lexer.h"

namespace bsl::infobase::query {
namespace {

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    Query query() {
        Query q;
        q.parts.push_back(select());
        while (accept(Keyword::Union)) {
            bool all = accept(Keyword::All);
            q.parts.push_back(select());
            q.parts.back().unionAll = all;
        }
        if (accept(Keyword::Order)) {
            expect(Keyword::By);
            do {
                OrderItem item;
                item.expr = expression();
                if (accept(Keyword::Desc))
                    item.descending = true;
                else
                    accept(Keyword::Asc);
                q.order.push_back(std::move(item));
            } while (acceptSymbol(U","));
        }
        acceptSymbol(U";");
        if (cur().kind != Token::Kind::End) {
            if (cur().keyword == Keyword::Select) unsupported();
            unexpected();
        }
        return q;
    }

private:
    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;

    const Token& cur() const { return t_[i_]; }
    const Token& peek(size_t ahead = 1) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
    Token take() {
        Token t = t_[i_];
        if (i_ + 1 < t_.size()) ++i_;
        return t;
    }
    bool is(Keyword k) const { return cur().kind == Token::Kind::Word && cur().keyword == k; }
    bool isSymbol(StrView s) const { return cur().kind == Token::Kind::Symbol && cur().text == s; }
    bool accept(Keyword k) {
        if (!is(k)) return false;
        take();
        return true;
    }
    bool acceptSymbol(StrView s) {
        if (!isSymbol(s)) return false;
        take();
        return true;
    }

    [[noreturn]] void fail(std::string_view reason, TextPosition at) const {
        throw ScriptError(fromUtf8(reason), at);
    }
    [[noreturn]] void unexpected() const {
        const Token& t = cur();
        if (t.kind == Token::Kind::End) fail("Неожиданный конец текста запроса", t.at);
        Str shown = t.kind == Token::Kind::String      ? U"\"" + t.text + U"\""
                    : t.kind == Token::Kind::Parameter ? U"&" + t.text
                                                       : t.text;
        throw ScriptError(u("Синтаксическая ошибка \"") + shown + U"\"", t.at);
    }
    [[noreturn]] void unsupported() const {
        throw ScriptError(u("Конструкция языка запросов не поддерживается (") + cur().text + U")",
                          cur().at);
    }
    void expect(Keyword k) {
        if (!accept(k)) unexpected();
    }
    void expectSymbol(StrView s) {
        if (!acceptSymbol(s)) unexpected();
    }
    static bool isClauseStart(Keyword k) {
        switch (k) {
        case Keyword::Group:
        case Keyword::Having:
        case Keyword::Into:
        case Keyword::Totals:
            return true;
        default:
            return false;
        }
    }

    Name word() {
        if (cur().kind != Token::Kind::Word) unexpected();
        Token t = take();
        return Name{t.text, t.folded};
    }
    // An alias after an optional КАК: any word after КАК, a non-keyword without.
    Name alias(bool& given) {
        given = false;
        if (accept(Keyword::As)) {
            if (cur().kind != Token::Kind::Word) fail("Ожидается псевдоним", cur().at);
            given = true;
            return word();
        }
        if (cur().kind == Token::Kind::Word && cur().keyword == Keyword::None) {
            given = true;
            return word();
        }
        return {};
    }

    Select select() {
        Select s;
        s.at = cur().at;
        expect(Keyword::Select);
        accept(Keyword::Allowed);
        s.distinct = accept(Keyword::Distinct);
        if (accept(Keyword::Top)) {
            if (cur().kind != Token::Kind::Number || cur().text.find(U'.') != Str::npos)
                unexpected();
            auto n = Decimal::parse(toUtf8(take().text));
            s.top = n ? n->toInt64() : std::nullopt;
            if (!s.top) fail("Слишком большое число в ПЕРВЫЕ", s.at);
        }
        do {
            SelectField f;
            f.at = cur().at;
            if (isSymbol(U"*")) unsupported();
            f.expr = expression();
            bool given = false;
            f.alias = alias(given);
            s.fields.push_back(std::move(f));
        } while (acceptSymbol(U","));
        if (accept(Keyword::From)) {
            s.sources.push_back(source(Source::Join::First));
            for (;;) {
                if (acceptSymbol(U",")) {
                    s.sources.push_back(source(Source::Join::Comma));
                    continue;
                }
                Source::Join kind;
                if (accept(Keyword::Left)) {
                    kind = Source::Join::Left;
                } else if (accept(Keyword::Right)) {
                    kind = Source::Join::Right;
                } else if (accept(Keyword::Full)) {
                    kind = Source::Join::Full;
                } else if (accept(Keyword::Inner)) {
                    kind = Source::Join::Inner;
                    if (!is(Keyword::Join)) unexpected();
                } else if (is(Keyword::Join)) {
                    kind = Source::Join::Inner;
                } else {
                    break;
                }
                if (kind != Source::Join::Inner) accept(Keyword::Outer);
                expect(Keyword::Join);
                Source joined = source(kind);
                expect(Keyword::By);
                joined.on = expression();
                s.sources.push_back(std::move(joined));
            }
        }
        if (accept(Keyword::Where)) s.where = expression();
        if (cur().kind == Token::Kind::Word && isClauseStart(cur().keyword)) unsupported();
        return s;
    }

    Source source(Source::Join join) {
        Source src;
        src.join = join;
        if (isSymbol(U"(")) unsupported();
        src.table.at = cur().at;
        src.table.parts.push_back(word());
        while (acceptSymbol(U"."))
            src.table.parts.push_back(word());
        bool given = false;
        src.alias = alias(given);
        if (!given) src.alias = src.table.parts.back();
        return src;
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

    // Deep nesting (brackets, НЕ НЕ ..., - - ...) ends in an error, never in
    // a stack overflow of the host.
    class Nesting {
    public:
        explicit Nesting(Parser& p) : p_(p) {
            if (++p_.depth_ > 200) p_.fail("Слишком сложное выражение", p_.cur().at);
        }
        ~Nesting() { --p_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& p_;
    };

    ExprPtr expression() {
        Nesting nesting(*this);
        return disjunction();
    }

    ExprPtr disjunction() {
        ExprPtr left = conjunction();
        while (is(Keyword::Or)) {
            TextPosition at = take().at;
            left = binary(Expr::Op::Or, std::move(left), conjunction(), at);
        }
        return left;
    }
    ExprPtr conjunction() {
        ExprPtr left = negation();
        while (is(Keyword::And)) {
            TextPosition at = take().at;
            left = binary(Expr::Op::And, std::move(left), negation(), at);
        }
        return left;
    }
    ExprPtr negation() {
        if (is(Keyword::Not)) {
            Nesting nesting(*this);
            TextPosition at = take().at;
            auto e = make(Expr::Kind::Unary, at);
            e->op = Expr::Op::Not;
            e->args.push_back(negation());
            return e;
        }
        return comparison();
    }

    ExprPtr comparison() {
        ExprPtr left = additive();
        TextPosition at = cur().at;
        if (cur().kind == Token::Kind::Symbol) {
            static const std::pair<StrView, Expr::Op> ops[] = {
                {U"=", Expr::Op::Eq}, {U"<>", Expr::Op::Ne}, {U"<", Expr::Op::Lt},
                {U">", Expr::Op::Gt}, {U"<=", Expr::Op::Le}, {U">=", Expr::Op::Ge}};
            for (const auto& [text, op] : ops)
                if (cur().text == text) {
                    take();
                    return binary(op, std::move(left), additive(), at);
                }
            return left;
        }
        if (accept(Keyword::Is)) {
            auto e = make(Expr::Kind::IsNull, at);
            e->negated = accept(Keyword::Not);
            expect(Keyword::Null);
            e->args.push_back(std::move(left));
            return e;
        }
        bool negated = false;
        if (is(Keyword::Not) && (peek().keyword == Keyword::In || peek().keyword == Keyword::Like ||
                                 peek().keyword == Keyword::Between)) {
            take();
            negated = true;
        }
        if (accept(Keyword::In)) {
            auto e = make(Expr::Kind::In, at);
            e->negated = negated;
            e->hierarchy = accept(Keyword::Hierarchy);
            e->args.push_back(std::move(left));
            expectSymbol(U"(");
            if (is(Keyword::Select)) unsupported();
            do
                e->args.push_back(expression());
            while (acceptSymbol(U","));
            expectSymbol(U")");
            return e;
        }
        if (accept(Keyword::Like)) {
            auto e = make(Expr::Kind::Like, at);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            if (accept(Keyword::Escape)) e->args.push_back(additive());
            return e;
        }
        if (accept(Keyword::Between)) {
            auto e = make(Expr::Kind::Between, at);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            expect(Keyword::And);
            e->args.push_back(additive());
            return e;
        }
        return left;
    }

    ExprPtr additive() {
        ExprPtr left = multiplicative();
        while (isSymbol(U"+") || isSymbol(U"-")) {
            Token t = take();
            left = binary(t.text == U"+" ? Expr::Op::Add : Expr::Op::Sub, std::move(left),
                          multiplicative(), t.at);
        }
        return left;
    }
    ExprPtr multiplicative() {
        ExprPtr left = unary();
        while (isSymbol(U"*") || isSymbol(U"/")) {
            Token t = take();
            left = binary(t.text == U"*" ? Expr::Op::Mul : Expr::Op::Div, std::move(left), unary(),
                          t.at);
        }
        return left;
    }
    ExprPtr unary() {
        if (isSymbol(U"-") || isSymbol(U"+")) {
            Nesting nesting(*this);
            Token t = take();
            ExprPtr operand = unary();
            if (t.text == U"+") return operand;
            auto e = make(Expr::Kind::Unary, t.at);
            e->op = Expr::Op::Neg;
            e->args.push_back(std::move(operand));
            return e;
        }
        return primary();
    }

    ExprPtr literal(Value v, TextPosition at) {
        auto e = make(Expr::Kind::Literal, at);
        e->value = std::move(v);
        return e;
    }

    ExprPtr primary() {
        const Token& t = cur();
        TextPosition at = t.at;
        switch (t.kind) {
        case Token::Kind::Number: {
            auto n = Decimal::parse(toUtf8(take().text));
            return literal(Value::number(*n), at);
        }
        case Token::Kind::String:
            return literal(Value::string(take().text), at);
        case Token::Kind::Parameter: {
            auto e = make(Expr::Kind::Parameter, at);
            Token p = take();
            e->names.push_back(Name{p.text, p.folded});
            return e;
        }
        case Token::Kind::Symbol:
            if (acceptSymbol(U"(")) {
                if (is(Keyword::Select)) unsupported();
                ExprPtr inner = expression();
                expectSymbol(U")");
                return inner;
            }
            unexpected();
        case Token::Kind::End:
            fail("Ожидается выражение", at);
        case Token::Kind::Word:
            break;
        }
        switch (t.keyword) {
        case Keyword::True:
            take();
            return literal(Value::boolean(true), at);
        case Keyword::False:
            take();
            return literal(Value::boolean(false), at);
        case Keyword::Null:
            take();
            return literal(Value::null(), at);
        case Keyword::Undefined:
            take();
            return literal(Value(), at);
        case Keyword::Case:
            return caseExpression();
        case Keyword::None:
            break;
        default:
            unexpected();
        }
        if (peek().kind == Token::Kind::Symbol && peek().text == U"(") return function();
        auto e = make(Expr::Kind::Path, at);
        e->names.push_back(word());
        while (acceptSymbol(U"."))
            e->names.push_back(word());
        return e;
    }

    ExprPtr caseExpression() {
        auto e = make(Expr::Kind::Case, take().at);
        do {
            expect(Keyword::When);
            e->args.push_back(expression());
            expect(Keyword::Then);
            e->args.push_back(expression());
        } while (is(Keyword::When));
        if (accept(Keyword::Else)) {
            e->hasElse = true;
            e->args.push_back(expression());
        }
        expect(Keyword::End);
        return e;
    }

    ExprPtr function() {
        Token name = take();
        take(); // (
        const Str& f = name.folded;
        if (f == foldName(U"ЗНАЧЕНИЕ") || f == foldName(U"VALUE")) {
            auto e = make(Expr::Kind::ValueOf, name.at);
            e->names.push_back(word());
            while (acceptSymbol(U"."))
                e->names.push_back(word());
            expectSymbol(U")");
            return e;
        }
        if (f == foldName(U"ДАТАВРЕМЯ") || f == foldName(U"DATETIME")) return dateTime(name.at);
        if (f == foldName(U"ЕСТЬNULL") || f == foldName(U"ISNULL")) {
            auto e = make(Expr::Kind::Function, name.at);
            e->names.push_back(Name{name.text, U"ЕСТЬNULL"});
            e->args.push_back(expression());
            expectSymbol(U",");
            e->args.push_back(expression());
            expectSymbol(U")");
            return e;
        }
        throw ScriptError(u("Неизвестная функция \"") + name.text + U"\"", name.at);
    }

    // ДАТАВРЕМЯ(год, месяц, день[, час, минута, секунда]) with number constants.
    ExprPtr dateTime(TextPosition at) {
        int parts[6] = {1, 1, 1, 0, 0, 0};
        int count = 0;
        do {
            if (count == 6 || cur().kind != Token::Kind::Number) unexpected();
            auto n = Decimal::parse(toUtf8(take().text));
            auto v = n ? n->toInt64() : std::nullopt;
            if (!v || *v > 9999) fail("Неверные параметры функции ДАТАВРЕМЯ", at);
            parts[count++] = static_cast<int>(*v);
        } while (acceptSymbol(U","));
        expectSymbol(U")");
        if (count != 3 && count != 6) fail("Неверные параметры функции ДАТАВРЕМЯ", at);
        auto d = DateTime::fromCivil(
            CivilTime{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]});
        if (!d) fail("Неверные параметры функции ДАТАВРЕМЯ", at);
        return literal(Value::date(*d), at);
    }
};

} // namespace

Query parseQuery(StrView text) {
    return Parser(tokenizeQuery(text)).query();
}

} // namespace bsl::infobase::query
