#include "bsl/lang/parser.h"

#include <algorithm>
#include <unordered_set>

#include "bsl/core/conversions.h"
#include "bsl/core/errors.h"
#include "bsl/lang/language_rules.h"

namespace bsl {
namespace {

constexpr int kMaxNesting = 200;

const char* keywordText(Keyword k) {
    switch (k) {
    case Keyword::Then:
        return "Тогда (Then)";
    case Keyword::EndIf:
        return "КонецЕсли (EndIf)";
    case Keyword::Do:
        return "Цикл (Do)";
    case Keyword::EndDo:
        return "КонецЦикла (EndDo)";
    case Keyword::To:
        return "По (To)";
    case Keyword::In:
        return "Из (In)";
    case Keyword::Except:
        return "Исключение (Except)";
    case Keyword::EndTry:
        return "КонецПопытки (EndTry)";
    case Keyword::EndProcedure:
        return "КонецПроцедуры (EndProcedure)";
    case Keyword::EndFunction:
        return "КонецФункции (EndFunction)";
    default:
        return "";
    }
}

bool knownDirective(const Str& folded) {
    return generationsOf(NameKind::Directive, folded).has_value();
}

class Parser {
public:
    Parser(std::vector<Token> tokens, const Str& name, Interpreter& in,
           const CompileOptions& options)
        : t_(std::move(tokens)), in_(in), options_(options),
          rules_(LanguageRules::of(in.generation())), module_(std::make_shared<Module>()) {
        module_->name = name;
        module_->contexts = options.contexts;
        module_->hiddenGlobals = options.hiddenGlobals;
        module_->globals = &in.globals();
    }

    std::shared_ptr<Module> run() {
        declareMethods();
        module_->body->name = U"";
        bool seenMethod = false, seenStatement = false;
        while (!at(TokenKind::End)) {
            std::vector<Str> directives = parseDirectives();
            if (isKw(Keyword::Var) && !seenMethod && !seenStatement) {
                {
                    // a variable lives where the methods of its directive run
                    MethodPlacement where = placement(directives);
                    parseModuleVars(where.present && where.local);
                }
            } else if (isKw(Keyword::Procedure) || isKw(Keyword::Function)) {
                if (seenStatement) fail("Ожидается оператор");
                parseMethod(std::move(directives));
                seenMethod = true;
            } else {
                if (!directives.empty()) fail("Ожидается объявление процедуры или функции");
                if (!options_.compileBody) break; // the other side's statements
                if (!seenStatement) {
                    method_ = module_->body.get();
                    locals_.clear();
                    localNames_.clear();
                    labels_.clear();
                    gotos_.clear();
                    blockPath_.assign(1, ++blockCount_);
                }
                parseStatementInto(module_->body->body, /*inLoop*/ false, /*inHandler*/ false);
                seenStatement = true;
            }
        }
        module_->body->localNames = localNames_;
        resolveGotos();
        checkCalls();
        return module_;
    }

private:
    // ---- tokens -------------------------------------------------------

    const Token& cur() const { return t_[pos_]; }
    const Token& peekTok(size_t k = 1) const { return t_[std::min(pos_ + k, t_.size() - 1)]; }
    bool at(TokenKind k) const { return cur().kind == k; }
    bool isKw(Keyword k) const { return cur().kind == TokenKind::Keyword && cur().keyword == k; }
    bool isPunct(Punct p) const { return cur().kind == TokenKind::Punct && cur().punct == p; }
    const Token& advance() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }

    [[noreturn]] void failAt(const Token& tok, const Str& text) {
        ScriptError e(text);
        e.locate(module_->name, tok.line, tok.column);
        throw e;
    }
    [[noreturn]] void fail(std::string_view text) { failAt(cur(), fromUtf8(text)); }

    void expectKw(Keyword k) {
        if (!isKw(k)) fail(std::string("Ожидается ключевое слово ") + keywordText(k));
        advance();
    }
    void expectPunct(Punct p, const char* text) {
        if (!isPunct(p)) fail(std::string("Ожидается символ '") + text + "'");
        advance();
    }
    const Token& expectIdentifier() {
        if (!at(TokenKind::Identifier)) fail("Ожидается идентификатор");
        return advance();
    }

    // ---- module -------------------------------------------------------

    MethodPlacement placement(const std::vector<Str>& directives) const {
        if (!options_.placeMethod) return {};
        std::vector<Str> folded;
        for (const Str& d : directives)
            folded.push_back(foldName(d));
        return options_.placeMethod(folded);
    }

    // Module methods are known before any body is read, so calls may precede
    // them. A method compiled out on this side of a split module is kept
    // apart: its body is skipped and nobody can call it.
    void declareMethods() {
        for (size_t i = 0; i + 1 < t_.size(); ++i) {
            const Token& k = t_[i];
            if (k.kind != TokenKind::Keyword ||
                (k.keyword != Keyword::Procedure && k.keyword != Keyword::Function))
                continue;
            const Token& n = t_[i + 1];
            if (n.kind != TokenKind::Identifier) continue;
            if (isForwardHeader(i)) continue;
            if (module_->methodIndex.count(n.folded) || absent_.count(n.folded))
                failAt(n, u("Процедура или функция с указанным именем уже определена (") + n.text +
                              U")");
            std::vector<Str> directives;
            for (size_t j = i; j > 0 && t_[j - 1].kind == TokenKind::Directive; --j)
                directives.insert(directives.begin(), t_[j - 1].text);
            MethodPlacement where = placement(directives);
            auto m = std::make_unique<Method>();
            m->name = n.text;
            m->isFunction = k.keyword == Keyword::Function;
            m->line = n.line;
            m->remote = !where.local;
            m->withContext = where.context;
            if (!where.present) {
                absent_.emplace(n.folded, std::move(m));
                continue;
            }
            module_->methodIndex.emplace(n.folded, m.get());
            module_->methods.push_back(std::move(m));
        }
    }

    // Процедура Имя(...) [Экспорт] Далее: a declaration ahead of the body.
    bool isForwardHeader(size_t at) const {
        if (!rules_.onePass) return false;
        size_t i = at + 2;
        if (i >= t_.size() || t_[i].kind != TokenKind::Punct || t_[i].punct != Punct::LParen)
            return false;
        while (i < t_.size() && !(t_[i].kind == TokenKind::Punct && t_[i].punct == Punct::RParen))
            ++i;
        ++i;
        if (i < t_.size() && t_[i].kind == TokenKind::Keyword && t_[i].keyword == Keyword::Export)
            ++i;
        return i < t_.size() && t_[i].kind == TokenKind::Keyword &&
               t_[i].keyword == Keyword::Forward;
    }

    std::vector<Str> parseDirectives() {
        std::vector<Str> out;
        while (at(TokenKind::Directive)) {
            if (!hasFeature(in_.generation(), Feature::CompileDirectives))
                fail("Директивы компиляции не поддерживаются");
            if (!knownDirective(cur().folded))
                failAt(cur(), u("Неизвестная директива компиляции (") + cur().text + U")");
            out.push_back(advance().text);
        }
        return out;
    }

    void parseModuleVars(bool declare) {
        advance();
        for (;;) {
            const Token& n = expectIdentifier();
            if (!declare) { // the other side's variables
                if (isKw(Keyword::Export)) advance();
                if (!isPunct(Punct::Comma)) break;
                advance();
                continue;
            }
            if (module_->variableIndex.count(n.folded))
                failAt(n, u("Переменная с таким именем уже определена (") + n.text + U")");
            bool exported = false;
            if (isKw(Keyword::Export)) {
                advance();
                exported = true;
            }
            module_->variableIndex.emplace(n.folded,
                                           static_cast<int>(module_->variableNames.size()));
            module_->variableNames.push_back(n.text);
            module_->variableExported.push_back(exported);
            if (!isPunct(Punct::Comma)) break;
            advance();
        }
        expectPunct(Punct::Semicolon, ";");
    }

    struct Header {
        bool isFunction = false;
        bool exported = false;
        std::vector<Param> params;
    };

    static bool sameHeader(const Header& h, const Header& m) {
        if (h.isFunction != m.isFunction || h.exported != m.exported ||
            h.params.size() != m.params.size())
            return false;
        for (size_t i = 0; i < h.params.size(); ++i) {
            const Param& a = h.params[i];
            const Param& b = m.params[i];
            if (foldName(a.name) != foldName(b.name) || a.byValue != b.byValue ||
                a.hasDefault != b.hasDefault ||
                (a.hasDefault && !valuesEqual(a.defaultValue, b.defaultValue)))
                return false;
        }
        return true;
    }

    void parseMethod(std::vector<Str> directives) {
        Header header;
        header.isFunction = isKw(Keyword::Function);
        advance();
        const Token& nameTok = expectIdentifier();
        // the body's locals are kept aside while a method is read
        Method* savedMethod = method_;
        auto savedLocals = std::move(locals_);
        auto savedNames = std::move(localNames_);
        auto savedLabels = std::move(labels_);
        auto savedGotos = std::move(gotos_);
        auto savedPath = std::move(blockPath_);
        locals_.clear();
        localNames_.clear();
        labels_.clear();
        gotos_.clear();
        blockPath_.clear();

        expectPunct(Punct::LParen, "(");
        while (!isPunct(Punct::RParen)) {
            Param p;
            if (isKw(Keyword::Val)) {
                advance();
                p.byValue = true;
            }
            const Token& pn = expectIdentifier();
            if (locals_.count(pn.folded))
                failAt(pn, u("Переменная с таким именем уже определена (") + pn.text + U")");
            p.name = pn.text;
            declareLocal(pn.folded, pn.text);
            if (isPunct(Punct::Eq)) {
                advance();
                p.hasDefault = true;
                p.defaultValue = parseConstant();
            }
            header.params.push_back(std::move(p));
            if (isPunct(Punct::Comma)) {
                advance();
                continue;
            }
            if (!isPunct(Punct::RParen)) fail("Ожидается символ ')'");
        }
        advance();
        if (isKw(Keyword::Export)) {
            advance();
            header.exported = true;
        }
        if (isKw(Keyword::Forward)) {
            advance();
            declareForward(nameTok, std::move(header));
        } else {
            auto absent = absent_.find(nameTok.folded);
            Method* m = absent != absent_.end() ? absent->second.get()
                                                : module_->methodIndex.at(nameTok.folded);
            if (auto f = forwards_.find(nameTok.folded); f != forwards_.end()) {
                if (!sameHeader(f->second.header, header))
                    failAt(nameTok, u("Определение процедуры или функции не совпадает с "
                                      "предварительным объявлением (") +
                                        nameTok.text + U")");
            }
            m->directives = std::move(directives);
            m->params = std::move(header.params);
            m->exported = header.exported;
            visible_.insert(nameTok.folded); // a method may call itself
            parseMethodBody(m, absent != absent_.end());
        }
        method_ = savedMethod;
        locals_ = std::move(savedLocals);
        localNames_ = std::move(savedNames);
        labels_ = std::move(savedLabels);
        gotos_ = std::move(savedGotos);
        blockPath_ = std::move(savedPath);
    }

    void declareForward(const Token& nameTok, Header header) {
        if (visible_.count(nameTok.folded) || forwards_.count(nameTok.folded))
            failAt(nameTok, u("Процедура или функция с указанным именем уже определена (") +
                                nameTok.text + U")");
        const Method* m = module_->findMethod(nameTok.folded);
        if (!m)
            failAt(nameTok, u("Процедура или функция с указанным именем не определена (") +
                                nameTok.text + U")");
        if (m->isFunction != header.isFunction)
            failAt(nameTok, u("Определение процедуры или функции не совпадает с "
                              "предварительным объявлением (") +
                                nameTok.text + U")");
        forwards_.emplace(nameTok.folded, Forward{std::move(header), nameTok});
        visible_.insert(nameTok.folded);
    }

    void parseMethodBody(Method* m, bool absent) {
        method_ = m;
        // local declarations come first
        while (isKw(Keyword::Var)) {
            advance();
            for (;;) {
                const Token& n = expectIdentifier();
                if (locals_.count(n.folded))
                    failAt(n, u("Переменная с таким именем уже определена (") + n.text + U")");
                declareLocal(n.folded, n.text);
                if (!isPunct(Punct::Comma)) break;
                advance();
            }
            expectPunct(Punct::Semicolon, ";");
        }
        Keyword end = m->isFunction ? Keyword::EndFunction : Keyword::EndProcedure;
        if (m->remote || absent) {
            // compiled on the other side, against its own names
            while (!at(TokenKind::End) && !isKw(Keyword::EndProcedure) &&
                   !isKw(Keyword::EndFunction))
                advance();
        } else {
            m->body = parseBlock(false, false);
        }
        expectKw(end);
        resolveGotos();
        m->localNames = localNames_;
    }

    Value parseConstant() {
        bool negative = false;
        if (isPunct(Punct::Minus)) {
            advance();
            negative = true;
        }
        const Token& tok = cur();
        Value v;
        switch (tok.kind) {
        case TokenKind::Number:
            v = Value::number(negative ? -tok.number : tok.number);
            negative = false;
            break;
        case TokenKind::String:
            v = Value::string(tok.text);
            break;
        case TokenKind::Date:
            v = Value::date(tok.date);
            break;
        case TokenKind::Keyword:
            if (tok.keyword == Keyword::True)
                v = Value::boolean(true);
            else if (tok.keyword == Keyword::False)
                v = Value::boolean(false);
            else if (tok.keyword == Keyword::Undefined)
                v = Value();
            else if (tok.keyword == Keyword::Null)
                v = Value::null();
            else
                fail("Ожидается константа");
            break;
        default:
            fail("Ожидается константа");
        }
        if (negative) fail("Ожидается константа");
        advance();
        return v;
    }

    int declareLocal(const Str& folded, const Str& shown) {
        int index = static_cast<int>(localNames_.size());
        locals_.emplace(folded, index);
        localNames_.push_back(shown);
        return index;
    }

    // ---- statements ---------------------------------------------------

    bool atBlockEnd() const {
        if (at(TokenKind::End)) return true;
        if (cur().kind != TokenKind::Keyword) return false;
        switch (cur().keyword) {
        case Keyword::EndIf:
        case Keyword::ElsIf:
        case Keyword::Else:
        case Keyword::EndDo:
        case Keyword::Except:
        case Keyword::EndTry:
        case Keyword::EndProcedure:
        case Keyword::EndFunction:
        case Keyword::Procedure:
        case Keyword::Function:
            return true;
        default:
            return false;
        }
    }

    Block parseBlock(bool inLoop, bool inHandler) {
        Block b;
        blockPath_.push_back(++blockCount_);
        while (!atBlockEnd())
            parseStatementInto(b, inLoop, inHandler);
        blockPath_.pop_back();
        return b;
    }

    void parseStatementInto(Block& b, bool inLoop, bool inHandler) {
        if (isPunct(Punct::Semicolon)) {
            advance();
            return;
        }
        if (isPunct(Punct::Tilde)) { // ~Метка: marks the statement that follows
            b.push_back(parseLabel());
            return;
        }
        NestingGuard guard(*this);
        StmtPtr s = parseStatement(inLoop, inHandler);
        if (s) b.push_back(std::move(s));
        if (isPunct(Punct::Semicolon)) {
            advance();
        } else if (!atBlockEnd()) {
            fail("Ожидается символ ';'");
        }
    }

    template <class T> std::unique_ptr<T> make(const Token& at) {
        auto n = std::make_unique<T>();
        n->line = at.line;
        return n;
    }

    StmtPtr parseStatement(bool inLoop, bool inHandler) {
        const Token& start = cur();
        if (start.kind == TokenKind::Keyword) {
            switch (start.keyword) {
            case Keyword::If:
                return parseIf(inLoop, inHandler);
            case Keyword::While: {
                advance();
                auto s = make<WhileStmt>(start);
                s->condition = parseExpression();
                expectKw(Keyword::Do);
                s->body = parseBlock(true, inHandler);
                expectKw(Keyword::EndDo);
                return s;
            }
            case Keyword::For:
                return parseFor(inHandler);
            case Keyword::Try: {
                advance();
                auto s = make<TryStmt>(start);
                s->body = parseBlock(inLoop, inHandler);
                expectKw(Keyword::Except);
                s->handler = parseBlock(inLoop, true);
                expectKw(Keyword::EndTry);
                return s;
            }
            case Keyword::Raise: {
                advance();
                auto s = make<RaiseStmt>(start);
                if (!rules_.raiseWithText) { // re-raises the error being handled, nothing else
                    if (!isPunct(Punct::Semicolon) && !atBlockEnd()) fail("Ожидается символ ';'");
                    if (!inHandler)
                        failAt(start, u("Оператор ВызватьИсключение (Raise) может употребляться "
                                        "только внутри блока Исключение"));
                    return s;
                }
                if (!isPunct(Punct::Semicolon) && !atBlockEnd()) {
                    s->message = parseExpression();
                } else if (!inHandler) {
                    failAt(start, u("Ожидается выражение"));
                }
                return s;
            }
            case Keyword::Return: {
                advance();
                auto s = make<ReturnStmt>(start);
                if (method_ == module_->body.get()) failAt(start, u("Ожидается оператор"));
                if (method_->isFunction) {
                    if (isPunct(Punct::Semicolon) || atBlockEnd()) fail("Ожидается выражение");
                    s->value = parseExpression();
                } else if (!isPunct(Punct::Semicolon) && !atBlockEnd()) {
                    fail("Ожидается символ ';'");
                }
                return s;
            }
            case Keyword::Break:
                advance();
                if (!inLoop)
                    failAt(start, u("Оператор Прервать (Break) может употребляться только "
                                    "внутри цикла"));
                return make<BreakStmt>(start);
            case Keyword::Continue:
                advance();
                if (!inLoop)
                    failAt(start, u("Оператор Продолжить (Continue) может употребляться "
                                    "только внутри цикла"));
                return make<ContinueStmt>(start);
            case Keyword::Var:
                fail("Объявления переменных должны предшествовать операторам");
            case Keyword::Goto: {
                advance();
                expectPunct(Punct::Tilde, "~");
                const Token& name = expectIdentifier();
                auto s = make<GotoStmt>(start);
                gotos_.push_back({s.get(), name, blockPath_});
                return s;
            }
            default:
                fail("Ожидается оператор");
            }
        }
        if (start.kind != TokenKind::Identifier) fail("Ожидается оператор");
        // X = ... : a new variable may appear here
        if (peekTok().kind == TokenKind::Punct && peekTok().punct == Punct::Eq) {
            advance();
            advance();
            return assignToName(start, parseExpression());
        }
        ExprPtr e = parsePostfix();
        if (isPunct(Punct::Eq)) {
            advance();
            ExprPtr value = parseExpression();
            return assignTo(std::move(e), std::move(value), start);
        }
        if (!functionUses_.empty() && functionUses_.back().call == e.get()) {
            functionUses_.pop_back(); // a procedure call statement
        } else if (auto* call = dynamic_cast<MethodCallExpr*>(e.get())) {
            call->asFunction = false;
        } else if (!dynamic_cast<UserCallExpr*>(e.get()) &&
                   !dynamic_cast<BuiltinCallExpr*>(e.get())) {
            failAt(start, u("Ожидается оператор"));
        }
        auto s = make<ExprStmt>(start);
        s->expr = std::move(e);
        return s;
    }

    StmtPtr assignToName(const Token& name, ExprPtr value) {
        ExprPtr target = resolveVariable(name, /*forWrite*/ true);
        return assignTo(std::move(target), std::move(value), name);
    }

    static bool sameVariable(const Expr* a, const Expr* b) {
        auto* la = dynamic_cast<const LocalExpr*>(a);
        auto* lb = dynamic_cast<const LocalExpr*>(b);
        if (la && lb) return la->index == lb->index;
        auto* ma = dynamic_cast<const ModuleVarExpr*>(a);
        auto* mb = dynamic_cast<const ModuleVarExpr*>(b);
        return ma && mb && ma->index == mb->index;
    }

    // ((X + a) + b) + c with X the target: takes a, b, c out of the chain.
    static bool collectAppendChain(ExprPtr& value, const Expr* target,
                                   std::vector<ExprPtr>& tails) {
        auto* bin = dynamic_cast<BinaryExpr*>(value.get());
        if (!bin || bin->op != BinaryOp::Add) return false;
        if (!sameVariable(bin->left.get(), target) && !collectAppendChain(bin->left, target, tails))
            return false;
        tails.push_back(std::move(bin->right));
        return true;
    }

    StmtPtr assignTo(ExprPtr target, ExprPtr value, const Token& at) {
        if (dynamic_cast<LocalExpr*>(target.get()) || dynamic_cast<ModuleVarExpr*>(target.get())) {
            // X = X + a + b keeps growing the same string
            std::vector<ExprPtr> tails;
            if (collectAppendChain(value, target.get(), tails)) {
                auto s = make<AppendStmt>(at);
                s->target = std::move(target);
                s->tails = std::move(tails);
                return s;
            }
            auto s = make<AssignSlotStmt>(at);
            s->target = std::move(target);
            s->value = std::move(value);
            return s;
        }
        if (auto* p = dynamic_cast<PropertyExpr*>(target.get())) {
            auto s = make<AssignPropertyStmt>(at);
            s->object = std::move(p->object);
            s->folded = p->folded;
            s->shown = p->shown;
            s->value = std::move(value);
            return s;
        }
        if (auto* c = dynamic_cast<ContextPropertyExpr*>(target.get())) {
            auto s = make<AssignContextPropertyStmt>(at);
            s->context = c->context;
            s->folded = c->folded;
            s->shown = c->shown;
            s->value = std::move(value);
            return s;
        }
        if (auto* ix = dynamic_cast<IndexExpr*>(target.get())) {
            auto s = make<AssignIndexStmt>(at);
            s->object = std::move(ix->object);
            s->key = std::move(ix->key);
            s->value = std::move(value);
            return s;
        }
        failAt(at, u("Ожидается оператор"));
    }

    StmtPtr parseIf(bool inLoop, bool inHandler) {
        const Token& start = advance();
        auto s = make<IfStmt>(start);
        ExprPtr cond = parseExpression();
        expectKw(Keyword::Then);
        s->branches.emplace_back(std::move(cond), parseBlock(inLoop, inHandler));
        while (isKw(Keyword::ElsIf)) {
            advance();
            ExprPtr c = parseExpression();
            expectKw(Keyword::Then);
            s->branches.emplace_back(std::move(c), parseBlock(inLoop, inHandler));
        }
        if (isKw(Keyword::Else)) {
            advance();
            s->otherwise = parseBlock(inLoop, inHandler);
        }
        expectKw(Keyword::EndIf);
        return s;
    }

    StmtPtr parseFor(bool inHandler) {
        const Token& start = advance();
        if (isKw(Keyword::Each)) {
            advance();
            const Token& var = expectIdentifier();
            auto s = make<ForEachStmt>(start);
            s->variable = loopVariable(var);
            expectKw(Keyword::In);
            s->collection = parseExpression();
            expectKw(Keyword::Do);
            s->body = parseBlock(true, inHandler);
            expectKw(Keyword::EndDo);
            return s;
        }
        const Token& var = expectIdentifier();
        auto s = make<ForStmt>(start);
        s->variable = loopVariable(var);
        expectPunct(Punct::Eq, "=");
        s->from = parseExpression();
        expectKw(Keyword::To);
        s->to = parseExpression();
        expectKw(Keyword::Do);
        s->body = parseBlock(true, inHandler);
        expectKw(Keyword::EndDo);
        return s;
    }

    ExprPtr loopVariable(const Token& var) {
        ExprPtr v = resolveVariable(var, true);
        if (!dynamic_cast<LocalExpr*>(v.get()) && !dynamic_cast<ModuleVarExpr*>(v.get()))
            failAt(var, u("Ожидается идентификатор переменной (") + var.text + U")");
        return v;
    }

    // ---- names --------------------------------------------------------

    ExprPtr resolveVariable(const Token& name, bool forWrite) {
        if (auto it = locals_.find(name.folded); it != locals_.end()) {
            auto e = make<LocalExpr>(name);
            e->index = it->second;
            return e;
        }
        const bool context = method_->withContext;
        if (int index = context ? module_->findVariable(name.folded) : -1; index >= 0) {
            auto e = make<ModuleVarExpr>(name);
            e->index = index;
            return e;
        }
        for (size_t i = 0; context && i < module_->contexts.size(); ++i) {
            if (module_->contexts[i].hasProperty(name.folded, in_.generation())) {
                auto e = make<ContextPropertyExpr>(name);
                e->context = i;
                e->folded = name.folded;
                e->shown = name.text;
                return e;
            }
        }
        if (!forWrite) {
            const GlobalProperty* p = module_->hidesGlobal(name.folded)
                                          ? nullptr
                                          : in_.globals().findProperty(name.folded);
            if (p) {
                auto e = make<GlobalPropertyExpr>(name);
                e->property = p;
                return e;
            }
            failAt(name, u("Переменная не определена (") + name.text + U")");
        }
        auto e = make<LocalExpr>(name);
        e->index = declareLocal(name.folded, name.text);
        return e;
    }

    ExprPtr resolveCall(const Token& name, ArgList args) {
        const Method* m = module_->findMethod(name.folded);
        if (m && m->withContext && !method_->withContext) m = nullptr; // needs the context it lacks
        // one pass: a method is known from its definition or its Далее declaration on
        if (m && rules_.onePass && !visible_.count(name.folded)) m = nullptr;
        if (m) {
            auto e = make<UserCallExpr>(name);
            e->name = name.text;
            e->method = m;
            e->args = std::move(args);
            pendingCalls_.push_back({e.get(), name});
            return e;
        }
        for (size_t i = 0; method_->withContext && i < module_->contexts.size(); ++i) {
            if (module_->contexts[i].hasMethod(name.folded, in_.generation())) {
                auto e = make<MethodCallExpr>(name);
                e->context = i;
                e->folded = name.folded;
                e->shown = name.text;
                e->args = std::move(args);
                return e;
            }
        }
        const GlobalFunction* g =
            module_->hidesGlobal(name.folded) ? nullptr : in_.globals().findFunction(name.folded);
        if (g) {
            int n = static_cast<int>(args.items.size());
            if (n > g->maxArgs) failAt(name, u("Слишком много фактических параметров"));
            if (n < g->minArgs) failAt(name, u("Недостаточно фактических параметров"));
            auto e = make<BuiltinCallExpr>(name);
            e->function = g;
            e->args = std::move(args);
            return e;
        }
        failAt(name,
               u("Процедура или функция с указанным именем не определена (") + name.text + U")");
    }

    StmtPtr parseLabel() {
        advance();
        const Token& name = expectIdentifier();
        expectPunct(Punct::Colon, ":");
        if (labels_.count(name.folded))
            failAt(name, u("Метка с таким именем уже определена (~") + name.text + U")");
        auto s = make<LabelStmt>(name);
        s->id = ++labelCount_;
        labels_.emplace(name.folded, Label{s->id, blockPath_.back()});
        return s;
    }

    // Перейти ~Метка within the method: to a label of the block it stands in
    // or of an enclosing one, never into a construct it is not in.
    void resolveGotos() {
        for (const PendingGoto& g : gotos_) {
            auto it = labels_.find(g.name.folded);
            if (it == labels_.end())
                failAt(g.name, u("Метка не определена (~") + g.name.text + U")");
            if (std::find(g.path.begin(), g.path.end(), it->second.block) == g.path.end())
                failAt(g.name,
                       u("Переход на метку внутрь конструкции недопустим (~") + g.name.text + U")");
            g.stmt->label = it->second.id;
        }
        gotos_.clear();
        labels_.clear();
    }

    // Arity and procedure-as-function checks once every method is read.
    void checkCalls() {
        for (const auto& [call, tok] : pendingCalls_) {
            size_t n = call->args.items.size();
            if (n > call->method->params.size())
                failAt(tok, u("Слишком много фактических параметров"));
            for (size_t i = n; i < call->method->params.size(); ++i)
                if (!call->method->params[i].hasDefault)
                    failAt(tok, u("Недостаточно фактических параметров"));
        }
        for (const FunctionUse& use : functionUses_)
            if (!use.returnsValue)
                failAt(use.name,
                       u("Использование процедуры в качестве функции (") + use.name.text + U")");
    }

    // ---- expressions --------------------------------------------------

    struct NestingGuard {
        explicit NestingGuard(Parser& p) : p_(p) {
            if (++p_.nesting_ > kMaxNesting) p_.fail("Слишком глубокая вложенность конструкций");
        }
        ~NestingGuard() { --p_.nesting_; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;
        Parser& p_;
    };

    ExprPtr parseExpression() {
        NestingGuard guard(*this);
        return parseOr();
    }

    ExprPtr parseOr() {
        ExprPtr left = parseAnd();
        while (isKw(Keyword::Or)) {
            const Token& op = advance();
            auto e = make<OrExpr>(op);
            e->left = std::move(left);
            e->right = parseAnd();
            left = std::move(e);
        }
        return left;
    }

    ExprPtr parseAnd() {
        ExprPtr left = parseNot();
        while (isKw(Keyword::And)) {
            const Token& op = advance();
            auto e = make<AndExpr>(op);
            e->left = std::move(left);
            e->right = parseNot();
            left = std::move(e);
        }
        return left;
    }

    ExprPtr parseNot() {
        if (isKw(Keyword::Not)) {
            NestingGuard guard(*this);
            const Token& op = advance();
            auto e = make<NotExpr>(op);
            e->operand = parseNot();
            return e;
        }
        return parseComparison();
    }

    ExprPtr parseComparison() {
        ExprPtr left = parseAdditive();
        while (cur().kind == TokenKind::Punct) {
            BinaryOp op;
            switch (cur().punct) {
            case Punct::Eq:
                op = BinaryOp::Eq;
                break;
            case Punct::Ne:
                op = BinaryOp::Ne;
                break;
            case Punct::Lt:
                op = BinaryOp::Lt;
                break;
            case Punct::Gt:
                op = BinaryOp::Gt;
                break;
            case Punct::Le:
                op = BinaryOp::Le;
                break;
            case Punct::Ge:
                op = BinaryOp::Ge;
                break;
            default:
                return left;
            }
            const Token& t = advance();
            auto e = make<BinaryExpr>(t);
            e->op = op;
            e->left = std::move(left);
            e->right = parseAdditive();
            left = std::move(e);
        }
        return left;
    }

    ExprPtr parseAdditive() {
        ExprPtr left = parseMultiplicative();
        while (isPunct(Punct::Plus) || isPunct(Punct::Minus)) {
            const Token& t = advance();
            auto e = make<BinaryExpr>(t);
            e->op = t.punct == Punct::Plus ? BinaryOp::Add : BinaryOp::Sub;
            e->left = std::move(left);
            e->right = parseMultiplicative();
            left = std::move(e);
        }
        return left;
    }

    ExprPtr parseMultiplicative() {
        ExprPtr left = parseUnary();
        while (isPunct(Punct::Star) || isPunct(Punct::Slash) || isPunct(Punct::Percent)) {
            const Token& t = advance();
            auto e = make<BinaryExpr>(t);
            e->op = t.punct == Punct::Star    ? BinaryOp::Mul
                    : t.punct == Punct::Slash ? BinaryOp::Div
                                              : BinaryOp::Mod;
            e->left = std::move(left);
            e->right = parseUnary();
            left = std::move(e);
        }
        return left;
    }

    ExprPtr parseUnary() {
        if (isPunct(Punct::Minus) || isPunct(Punct::Plus)) {
            NestingGuard guard(*this);
            const Token& t = advance();
            ExprPtr operand = parseUnary();
            if (auto* c = dynamic_cast<ConstExpr*>(operand.get());
                c && c->value.isNumber() && t.punct == Punct::Minus) {
                c->value = Value::number(-c->value.asNumber());
                return operand;
            }
            auto e = make<NegateExpr>(t);
            e->plus = t.punct == Punct::Plus;
            e->operand = std::move(operand);
            return e;
        }
        return parsePostfix();
    }

    ArgList parseArgs() {
        expectPunct(Punct::LParen, "(");
        ArgList args;
        if (isPunct(Punct::RParen)) {
            advance();
            return args;
        }
        for (;;) {
            if (isPunct(Punct::Comma) || isPunct(Punct::RParen)) {
                args.items.push_back(nullptr);
            } else {
                args.items.push_back(parseExpression());
            }
            if (isPunct(Punct::Comma)) {
                advance();
                continue;
            }
            expectPunct(Punct::RParen, ")");
            return args;
        }
    }

    ExprPtr parsePostfix() {
        ExprPtr e = parsePrimary();
        for (;;) {
            if (isPunct(Punct::Dot)) {
                advance();
                if (!at(TokenKind::Identifier) && !at(TokenKind::Keyword))
                    fail("Ожидается идентификатор");
                const Token& name = advance();
                if (isPunct(Punct::LParen)) {
                    auto call = make<MethodCallExpr>(name);
                    call->object = std::move(e);
                    call->folded = name.folded;
                    call->shown = name.text;
                    call->args = parseArgs();
                    e = std::move(call);
                } else {
                    auto p = make<PropertyExpr>(name);
                    p->object = std::move(e);
                    p->folded = name.folded;
                    p->shown = name.text;
                    e = std::move(p);
                }
            } else if (isPunct(Punct::LBracket)) {
                const Token& t = advance();
                auto ix = make<IndexExpr>(t);
                ix->object = std::move(e);
                ix->key = parseExpression();
                expectPunct(Punct::RBracket, "]");
                e = std::move(ix);
            } else {
                return e;
            }
        }
    }

    ExprPtr constant(const Token& t, Value v) {
        auto c = make<ConstExpr>(t);
        c->value = std::move(v);
        return c;
    }

    ExprPtr parsePrimary() {
        const Token& t = cur();
        switch (t.kind) {
        case TokenKind::Number:
            advance();
            return constant(t, Value::number(t.number));
        case TokenKind::String: {
            advance();
            return constant(t, Value::string(t.text));
        }
        case TokenKind::Date:
            advance();
            return constant(t, Value::date(t.date));
        case TokenKind::Keyword:
            switch (t.keyword) {
            case Keyword::True:
                advance();
                return constant(t, Value::boolean(true));
            case Keyword::False:
                advance();
                return constant(t, Value::boolean(false));
            case Keyword::Undefined:
                advance();
                return constant(t, Value());
            case Keyword::Null:
                advance();
                return constant(t, Value::null());
            case Keyword::New:
                return parseNew();
            case Keyword::Context:
                advance();
                return make<ModuleContextExpr>(t);
            default:
                fail("Ожидается выражение");
            }
        case TokenKind::Punct:
            if (t.punct == Punct::LParen) {
                advance();
                ExprPtr e = parseExpression();
                expectPunct(Punct::RParen, ")");
                return e;
            }
            if (t.punct == Punct::Question) {
                advance();
                auto e = make<TernaryExpr>(t);
                expectPunct(Punct::LParen, "(");
                e->condition = parseExpression();
                expectPunct(Punct::Comma, ",");
                e->whenTrue = parseExpression();
                expectPunct(Punct::Comma, ",");
                e->whenFalse = parseExpression();
                expectPunct(Punct::RParen, ")");
                return e;
            }
            fail("Ожидается выражение");
        case TokenKind::Identifier: {
            advance();
            if (isPunct(Punct::LParen)) {
                ArgList args = parseArgs();
                ExprPtr call = resolveCall(t, std::move(args));
                // a call used for its value, unless the statement turns out to be the call itself
                if (auto* uc = dynamic_cast<UserCallExpr*>(call.get()))
                    functionUses_.push_back({t, call.get(), uc->method->isFunction});
                if (auto* bc = dynamic_cast<BuiltinCallExpr*>(call.get()))
                    functionUses_.push_back({t, call.get(), bc->function->returnsValue});
                return call;
            }
            return resolveVariable(t, false);
        }
        default:
            fail("Ожидается выражение");
        }
    }

    ExprPtr parseNew() {
        const Token& start = advance();
        auto e = make<NewExpr>(start);
        if (isPunct(Punct::LParen)) {
            // Новый("Тип", Параметры)
            advance();
            e->typeNameExpr = parseExpression();
            if (isPunct(Punct::Comma)) {
                advance();
                e->argsArrayExpr = parseExpression();
            }
            expectPunct(Punct::RParen, ")");
            return e;
        }
        const Token& type = expectIdentifier();
        e->typeName = type.text;
        e->folded = type.folded;
        if (isPunct(Punct::LParen)) e->args = parseArgs();
        return e;
    }

    std::vector<Token> t_;
    size_t pos_ = 0;
    Interpreter& in_;
    const CompileOptions& options_;
    LanguageRules rules_;
    // One pass: the methods defined or declared with Далее so far (folded).
    std::unordered_set<Str> visible_;
    struct Forward {
        Header header;
        Token at;
    };
    std::unordered_map<Str, Forward> forwards_;
    // Labels and jumps of the method being read; blocks by number, the
    // enclosing ones first.
    struct Label {
        int id;
        int block;
    };
    struct PendingGoto {
        GotoStmt* stmt;
        Token name;
        std::vector<int> path;
    };
    std::unordered_map<Str, Label> labels_;
    std::vector<PendingGoto> gotos_;
    std::vector<int> blockPath_;
    int blockCount_ = 0;
    int labelCount_ = 0;
    // Methods compiled out on this side of a split module, by folded name.
    std::unordered_map<Str, std::unique_ptr<Method>> absent_;
    std::shared_ptr<Module> module_;
    Method* method_ = nullptr;
    std::unordered_map<Str, int> locals_;
    std::vector<Str> localNames_;
    std::vector<std::pair<UserCallExpr*, Token>> pendingCalls_;
    struct FunctionUse {
        Token name;
        const Expr* call;
        bool returnsValue;
    };
    std::vector<FunctionUse> functionUses_;
    int nesting_ = 0;
};

} // namespace

std::shared_ptr<Module> parseModule(std::vector<Token> tokens, const Str& moduleName,
                                    Interpreter& in, const CompileOptions& options) {
    return Parser(std::move(tokens), moduleName, in, options).run();
}

} // namespace bsl
