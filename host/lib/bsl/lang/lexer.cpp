#include "bsl/lang/lexer.h"

#include <unordered_map>

#include "bsl/core/errors.h"
#include "bsl/lang/language_rules.h"

namespace bsl {
namespace {

struct KeywordName {
    const char* ru;
    const char* en;
    Keyword keyword;
};

const KeywordName kKeywords[] = {
    {"Если", "If", Keyword::If},
    {"Тогда", "Then", Keyword::Then},
    {"ИначеЕсли", "ElsIf", Keyword::ElsIf},
    {"Иначе", "Else", Keyword::Else},
    {"КонецЕсли", "EndIf", Keyword::EndIf},
    {"Для", "For", Keyword::For},
    {"Каждого", "Each", Keyword::Each},
    {"Из", "In", Keyword::In},
    {"По", "To", Keyword::To},
    {"Пока", "While", Keyword::While},
    {"Цикл", "Do", Keyword::Do},
    {"КонецЦикла", "EndDo", Keyword::EndDo},
    {"Процедура", "Procedure", Keyword::Procedure},
    {"КонецПроцедуры", "EndProcedure", Keyword::EndProcedure},
    {"Функция", "Function", Keyword::Function},
    {"КонецФункции", "EndFunction", Keyword::EndFunction},
    {"Перем", "Var", Keyword::Var},
    {"Экспорт", "Export", Keyword::Export},
    {"Знач", "Val", Keyword::Val},
    {"Возврат", "Return", Keyword::Return},
    {"Прервать", "Break", Keyword::Break},
    {"Продолжить", "Continue", Keyword::Continue},
    {"Попытка", "Try", Keyword::Try},
    {"Исключение", "Except", Keyword::Except},
    {"КонецПопытки", "EndTry", Keyword::EndTry},
    {"ВызватьИсключение", "Raise", Keyword::Raise},
    {"Новый", "New", Keyword::New},
    {"И", "And", Keyword::And},
    {"ИЛИ", "Or", Keyword::Or},
    {"НЕ", "Not", Keyword::Not},
    {"Истина", "True", Keyword::True},
    {"Ложь", "False", Keyword::False},
    {"Неопределено", "Undefined", Keyword::Undefined},
    {"Null", "Null", Keyword::Null},
    {"Перейти", "Goto", Keyword::Goto},
    {"Далее", "Forward", Keyword::Forward},
    {"Контекст", "Context", Keyword::Context},
};

using KeywordTable = std::unordered_map<Str, Keyword>;

// Every keyword of every dialect; which of them a dialect has is the table of
// generations' business.
const KeywordTable& keywordTable() {
    static const KeywordTable table = [] {
        KeywordTable t;
        for (const auto& k : kKeywords) {
            t.emplace(foldName(fromUtf8(k.ru)), k.keyword);
            t.emplace(foldName(fromUtf8(k.en)), k.keyword);
        }
        return t;
    }();
    return table;
}

const Keyword* keywordIn(Generation g, const Str& folded) {
    auto it = keywordTable().find(folded);
    if (it == keywordTable().end() || !hasName(g, NameKind::Keyword, folded)) return nullptr;
    return &it->second;
}

class Lexer {
public:
    Lexer(StrView src, const LexerOptions& options)
        : src_(src), options_(options), rules_(LanguageRules::of(options.generation)) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            if (t.kind == TokenKind::End) {
                if (!conditions_.empty())
                    fail(t.line, t.column, "Ожидается инструкция препроцессора #КонецЕсли");
                if (regionDepth_ > 0)
                    fail(t.line, t.column, "Ожидается инструкция препроцессора #КонецОбласти");
                out.push_back(std::move(t));
                return out;
            }
            if (active()) out.push_back(std::move(t));
        }
    }

private:
    struct Condition {
        bool parentActive;
        bool taken;  // some branch of this #Если was chosen
        bool active; // the current branch is the chosen one
    };

    [[noreturn]] void fail(int line, int column, std::string_view text) {
        ScriptError e(fromUtf8(text));
        e.locate(Str(), line, column);
        throw e;
    }

    bool active() const { return conditions_.empty() || conditions_.back().active; }
    char32_t peek(size_t k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : 0; }
    int column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

    void newline() {
        ++line_;
        lineStart_ = pos_;
    }

    void skipSpaceAndComments() {
        for (;;) {
            char32_t c = peek();
            if (c == U'\n') {
                ++pos_;
                newline();
            } else if (c == U' ' || c == U'\t' || c == U'\r' || c == 0xA0 || c == 0xFEFF) {
                ++pos_;
            } else if (c == U'/' && peek(1) == U'/') {
                while (pos_ < src_.size() && peek() != U'\n')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    Str readName() {
        size_t b = pos_;
        while (pos_ < src_.size() && (isLetter(peek()) || isDigit(peek())))
            ++pos_;
        return Str(src_.substr(b, pos_ - b));
    }

    Token next() {
        for (;;) {
            skipSpaceAndComments();
            Token t;
            t.line = line_;
            t.column = column();
            if (pos_ >= src_.size()) return t;
            char32_t c = peek();
            if (c == U'#') {
                preprocessor(t.line, t.column);
                continue;
            }
            if (c == U'&') {
                ++pos_;
                t.kind = TokenKind::Directive;
                t.text = readName();
                t.folded = foldName(t.text);
                if (t.text.empty()) fail(t.line, t.column, "Ожидается директива компиляции");
                return t;
            }
            if (isLetter(c)) {
                t.text = readName();
                t.folded = foldName(t.text);
                if (rules_.keyword(t.folded, t.keyword)) {
                    t.kind = TokenKind::Keyword;
                } else {
                    t.kind = TokenKind::Identifier;
                }
                return t;
            }
            if (isDigit(c)) return number(t);
            if (c == U'"') return string(t);
            if (c == U'\'') return rules_.dayFirstDates ? dayFirstDate(t) : date(t);
            return punct(t);
        }
    }

    Token number(Token& t) {
        std::string digits;
        while (isDigit(peek()))
            digits += static_cast<char>(src_[pos_++]);
        if (peek() == U'.' && isDigit(peek(1))) {
            digits += '.';
            ++pos_;
            while (isDigit(peek()))
                digits += static_cast<char>(src_[pos_++]);
        }
        t.kind = TokenKind::Number;
        t.number = *Decimal::parse(digits);
        return t;
    }

    Token string(Token& t) {
        ++pos_; // opening quote
        Str value;
        for (;;) {
            if (pos_ >= src_.size()) fail(t.line, t.column, "Ожидается символ '\"'");
            char32_t c = src_[pos_++];
            if (c == U'"') {
                if (peek() == U'"') {
                    value += U'"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == U'\n') {
                newline();
                // the literal goes on after '|' on one of the next lines
                for (;;) {
                    while (peek() == U' ' || peek() == U'\t' || peek() == U'\r' || peek() == 0xA0)
                        ++pos_;
                    if (peek() == U'/' && peek(1) == U'/') {
                        while (pos_ < src_.size() && peek() != U'\n')
                            ++pos_;
                    }
                    if (peek() == U'\n') {
                        ++pos_;
                        newline();
                        continue;
                    }
                    break;
                }
                if (peek() != U'|') fail(t.line, t.column, "Ожидается символ '\"'");
                ++pos_;
                if (!value.empty() && value.back() == U'\r') value.pop_back();
                value += U'\n';
                continue;
            }
            value += c;
        }
        t.kind = TokenKind::String;
        t.text = std::move(value);
        return t;
    }

    Token date(Token& t) {
        ++pos_;
        std::string digits;
        for (;;) {
            if (pos_ >= src_.size() || peek() == U'\n')
                fail(t.line, t.column, "Ожидается символ '''");
            char32_t c = src_[pos_++];
            if (c == U'\'') break;
            if (isDigit(c)) digits += static_cast<char>(c);
        }
        if (digits.size() != 8 && digits.size() != 12 && digits.size() != 14)
            fail(t.line, t.column, "Неверная константа типа Дата");
        while (digits.size() < 14)
            digits += '0';
        auto num = [&](size_t from, size_t len) { return std::stoi(digits.substr(from, len)); };
        CivilTime ct{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
        t.kind = TokenKind::Date;
        if (digits == "00000000000000") {
            t.date = DateTime();
        } else if (auto d = DateTime::fromCivil(ct)) {
            t.date = *d;
        } else {
            fail(t.line, t.column, "Неверная константа типа Дата");
        }
        return t;
    }

    // 'ДД.ММ.ГГГГ' or 'ДД.ММ.ГГ'; blanks or zeros in every place are the
    // empty date. A two-digit year below 30 is 20xx, otherwise 19xx.
    Token dayFirstDate(Token& t) {
        ++pos_;
        Str text;
        for (;;) {
            if (pos_ >= src_.size() || peek() == U'\n')
                fail(t.line, t.column, "Ожидается символ '''");
            char32_t c = src_[pos_++];
            if (c == U'\'') break;
            text += c;
        }
        std::vector<std::string> parts(1);
        bool blank = true;
        for (char32_t c : text) {
            if (c == U'.') {
                parts.emplace_back();
            } else if (isDigit(c)) {
                parts.back() += static_cast<char>(c);
                if (c != U'0') blank = false;
            } else if (c != U' ') {
                fail(t.line, t.column, "Неверная константа типа Дата");
            }
        }
        t.kind = TokenKind::Date;
        if (parts.size() != 3) fail(t.line, t.column, "Неверная константа типа Дата");
        if (blank) {
            t.date = DateTime();
            return t;
        }
        const std::string& y = parts[2];
        if (parts[0].empty() || parts[0].size() > 2 || parts[1].empty() || parts[1].size() > 2 ||
            (y.size() != 2 && y.size() != 4))
            fail(t.line, t.column, "Неверная константа типа Дата");
        int year = std::stoi(y);
        if (y.size() == 2) year += year < 30 ? 2000 : 1900;
        auto d = DateTime::fromCivil({year, std::stoi(parts[1]), std::stoi(parts[0]), 0, 0, 0});
        if (!d) fail(t.line, t.column, "Неверная константа типа Дата");
        t.date = *d;
        return t;
    }

    Token punct(Token& t) {
        char32_t c = src_[pos_++];
        t.kind = TokenKind::Punct;
        switch (c) {
        case U'+':
            t.punct = Punct::Plus;
            break;
        case U'-':
            t.punct = Punct::Minus;
            break;
        case U'*':
            t.punct = Punct::Star;
            break;
        case U'/':
            t.punct = Punct::Slash;
            break;
        case U'%':
            t.punct = Punct::Percent;
            break;
        case U'=':
            t.punct = Punct::Eq;
            break;
        case U'<':
            if (peek() == U'>') {
                ++pos_;
                t.punct = Punct::Ne;
            } else if (peek() == U'=') {
                ++pos_;
                t.punct = Punct::Le;
            } else {
                t.punct = Punct::Lt;
            }
            break;
        case U'>':
            if (peek() == U'=') {
                ++pos_;
                t.punct = Punct::Ge;
            } else {
                t.punct = Punct::Gt;
            }
            break;
        case U'(':
            t.punct = Punct::LParen;
            break;
        case U')':
            t.punct = Punct::RParen;
            break;
        case U'[':
            t.punct = Punct::LBracket;
            break;
        case U']':
            t.punct = Punct::RBracket;
            break;
        case U',':
            t.punct = Punct::Comma;
            break;
        case U';':
            t.punct = Punct::Semicolon;
            break;
        case U'.':
            t.punct = Punct::Dot;
            break;
        case U'?':
            t.punct = Punct::Question;
            break;
        case U'~':
            t.punct = Punct::Tilde;
            break;
        case U':':
            t.punct = Punct::Colon;
            break;
        default:
            fail(t.line, t.column, "Неизвестный символ '" + toUtf8(Str(1, c)) + "'");
        }
        return t;
    }

    // ---- preprocessor -------------------------------------------------

    // The rest of the current line as words, for #Если expressions.
    std::vector<Str> lineWords() {
        std::vector<Str> words;
        for (;;) {
            while (peek() == U' ' || peek() == U'\t' || peek() == U'\r' || peek() == 0xA0)
                ++pos_;
            char32_t c = peek();
            if (c == 0 || c == U'\n') break;
            if (c == U'/' && peek(1) == U'/') {
                while (pos_ < src_.size() && peek() != U'\n')
                    ++pos_;
                break;
            }
            if (c == U'(' || c == U')') {
                ++pos_;
                words.push_back(Str(1, c));
            } else if (isLetter(c)) {
                words.push_back(foldName(readName()));
            } else {
                words.push_back(Str(1, c));
                ++pos_;
            }
        }
        return words;
    }

    void skipLine() {
        while (pos_ < src_.size() && peek() != U'\n')
            ++pos_;
    }

    void preprocessor(int line, int col) {
        ++pos_;
        while (peek() == U' ' || peek() == U'\t')
            ++pos_;
        Str written = readName();
        Str name = foldName(written);
        if (rules_.loadFromFile && (name == U"ЗАГРУЗИТЬИЗФАЙЛА" || name == U"INCLUDEFROMFILE")) {
            // The module is always one text here: nothing to load it from.
            fail(line, col,
                 "Инструкция препроцессора #" + toUtf8(written) +
                     " не поддерживается: текст модуля должен быть целиком в модуле");
        }
        const bool conditional = name == U"ЕСЛИ" || name == U"IF" || name == U"ИНАЧЕЕСЛИ" ||
                                 name == U"ELSIF" || name == U"ИНАЧЕ" || name == U"ELSE" ||
                                 name == U"КОНЕЦЕСЛИ" || name == U"ENDIF";
        if (conditional && !rules_.preprocessorIf)
            fail(line, col, "Неизвестная инструкция препроцессора #" + toUtf8(written));
        if (name == U"ОБЛАСТЬ" || name == U"REGION") {
            if (!rules_.regions)
                fail(line, col, "Неизвестная инструкция препроцессора #" + toUtf8(written));
            ++regionDepth_;
            skipLine();
        } else if (name == U"КОНЕЦОБЛАСТИ" || name == U"ENDREGION") {
            if (!rules_.regions)
                fail(line, col, "Неизвестная инструкция препроцессора #" + toUtf8(written));
            if (regionDepth_ == 0) fail(line, col, "Ожидается инструкция препроцессора #Область");
            --regionDepth_;
            skipLine();
        } else if (name == U"ЕСЛИ" || name == U"IF") {
            bool parent = active();
            bool value = condition(line, col);
            conditions_.push_back({parent, value, parent && value});
        } else if (name == U"ИНАЧЕЕСЛИ" || name == U"ELSIF") {
            if (conditions_.empty()) fail(line, col, "Ожидается инструкция препроцессора #Если");
            bool value = condition(line, col);
            Condition& c = conditions_.back();
            c.active = c.parentActive && !c.taken && value;
            c.taken = c.taken || value;
        } else if (name == U"ИНАЧЕ" || name == U"ELSE") {
            if (conditions_.empty()) fail(line, col, "Ожидается инструкция препроцессора #Если");
            Condition& c = conditions_.back();
            c.active = c.parentActive && !c.taken;
            c.taken = true;
            skipLine();
        } else if (name == U"КОНЕЦЕСЛИ" || name == U"ENDIF") {
            if (conditions_.empty()) fail(line, col, "Ожидается инструкция препроцессора #Если");
            conditions_.pop_back();
            skipLine();
        } else {
            fail(line, col, "Неизвестная инструкция препроцессора #" + toUtf8(written));
        }
    }

    // Symbols joined by И/ИЛИ/НЕ and parentheses, ending with Тогда.
    bool condition(int line, int col) {
        std::vector<Str> w = lineWords();
        if (w.empty() || (w.back() != U"ТОГДА" && w.back() != U"THEN"))
            fail(line, col, "Ожидается ключевое слово Тогда (Then)");
        w.pop_back();
        size_t i = 0;
        bool v = orExpr(w, i, line, col);
        if (i != w.size()) fail(line, col, "Ошибка в выражении препроцессора");
        return v;
    }

    bool orExpr(const std::vector<Str>& w, size_t& i, int line, int col) {
        bool v = andExpr(w, i, line, col);
        while (i < w.size() && (w[i] == U"ИЛИ" || w[i] == U"OR")) {
            ++i;
            bool r = andExpr(w, i, line, col);
            v = v || r;
        }
        return v;
    }

    bool andExpr(const std::vector<Str>& w, size_t& i, int line, int col) {
        bool v = notExpr(w, i, line, col);
        while (i < w.size() && (w[i] == U"И" || w[i] == U"AND")) {
            ++i;
            bool r = notExpr(w, i, line, col);
            v = v && r;
        }
        return v;
    }

    bool notExpr(const std::vector<Str>& w, size_t& i, int line, int col) {
        if (i < w.size() && (w[i] == U"НЕ" || w[i] == U"NOT")) {
            ++i;
            return !notExpr(w, i, line, col);
        }
        if (i < w.size() && w[i] == U"(") {
            ++i;
            bool v = orExpr(w, i, line, col);
            if (i >= w.size() || w[i] != U")") fail(line, col, "Ожидается символ ')'");
            ++i;
            return v;
        }
        if (i >= w.size() || !isLetter(w[i][0]))
            fail(line, col, "Ошибка в выражении препроцессора");
        const Str& symbol = w[i++];
        if (!knownSymbol(symbol))
            fail(line, col, "Неизвестный символ препроцессора " + toUtf8(symbol));
        return options_.symbols.count(symbol) > 0;
    }

    static bool knownSymbol(const Str& s) {
        static const std::unordered_set<Str> known = [] {
            std::unordered_set<Str> k;
            for (const char* n : {"Сервер",
                                  "Server",
                                  "Клиент",
                                  "Client",
                                  "НаСервере",
                                  "AtServer",
                                  "НаКлиенте",
                                  "AtClient",
                                  "ТолстыйКлиентОбычноеПриложение",
                                  "ThickClientOrdinaryApplication",
                                  "ТолстыйКлиентУправляемоеПриложение",
                                  "ThickClientManagedApplication",
                                  "ТонкийКлиент",
                                  "ThinClient",
                                  "ВебКлиент",
                                  "WebClient",
                                  "ВнешнееСоединение",
                                  "ExternalConnection",
                                  "МобильныйКлиент",
                                  "MobileClient",
                                  "МобильноеПриложениеКлиент",
                                  "MobileAppClient",
                                  "МобильноеПриложениеСервер",
                                  "MobileAppServer",
                                  "МобильныйАвтономныйСервер",
                                  "MobileStandaloneServer"})
                k.insert(foldName(fromUtf8(n)));
            return k;
        }();
        return known.count(s) > 0;
    }

    StrView src_;
    const LexerOptions& options_;
    LanguageRules rules_;
    size_t pos_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
    std::vector<Condition> conditions_;
    int regionDepth_ = 0;
};

} // namespace

std::vector<Token> tokenize(StrView source, const LexerOptions& options) {
    return Lexer(source, options).run();
}

bool findKeyword(Generation g, const Str& folded, Keyword& out) {
    const Keyword* k = keywordIn(g, folded);
    if (!k) return false;
    out = *k;
    return true;
}

} // namespace bsl
