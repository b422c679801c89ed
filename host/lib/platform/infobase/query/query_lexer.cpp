#include "platform/infobase/query/query_lexer.h"

#include <unordered_map>

namespace bsl::infobase::query {
namespace {

const std::unordered_map<Str, Keyword>& keywords() {
    static const std::unordered_map<Str, Keyword> table = [] {
        struct Entry {
            const char* ru;
            const char* en;
            Keyword keyword;
        };
        const Entry entries[] = {
            {"ВЫБРАТЬ", "SELECT", Keyword::Select},
            {"РАЗРЕШЕННЫЕ", "ALLOWED", Keyword::Allowed},
            {"РАЗЛИЧНЫЕ", "DISTINCT", Keyword::Distinct},
            {"ПЕРВЫЕ", "TOP", Keyword::Top},
            {"КАК", "AS", Keyword::As},
            {"ИЗ", "FROM", Keyword::From},
            {"ГДЕ", "WHERE", Keyword::Where},
            {"ЛЕВОЕ", "LEFT", Keyword::Left},
            {"ПРАВОЕ", "RIGHT", Keyword::Right},
            {"ПОЛНОЕ", "FULL", Keyword::Full},
            {"ВНУТРЕННЕЕ", "INNER", Keyword::Inner},
            {"ВНЕШНЕЕ", "OUTER", Keyword::Outer},
            {"СОЕДИНЕНИЕ", "JOIN", Keyword::Join},
            {"ПО", "BY", Keyword::By},
            {"ПО", "ON", Keyword::By},
            {"И", "AND", Keyword::And},
            {"ИЛИ", "OR", Keyword::Or},
            {"НЕ", "NOT", Keyword::Not},
            {"В", "IN", Keyword::In},
            {"ИЕРАРХИИ", "HIERARCHY", Keyword::Hierarchy},
            {"ЕСТЬ", "IS", Keyword::Is},
            {"NULL", "NULL", Keyword::Null},
            {"ПОДОБНО", "LIKE", Keyword::Like},
            {"СПЕЦСИМВОЛ", "ESCAPE", Keyword::Escape},
            {"МЕЖДУ", "BETWEEN", Keyword::Between},
            {"ОБЪЕДИНИТЬ", "UNION", Keyword::Union},
            {"ВСЕ", "ALL", Keyword::All},
            {"УПОРЯДОЧИТЬ", "ORDER", Keyword::Order},
            {"УБЫВ", "DESC", Keyword::Desc},
            {"ВОЗР", "ASC", Keyword::Asc},
            {"ИСТИНА", "TRUE", Keyword::True},
            {"ЛОЖЬ", "FALSE", Keyword::False},
            {"НЕОПРЕДЕЛЕНО", "UNDEFINED", Keyword::Undefined},
            {"ВЫБОР", "CASE", Keyword::Case},
            {"КОГДА", "WHEN", Keyword::When},
            {"ТОГДА", "THEN", Keyword::Then},
            {"ИНАЧЕ", "ELSE", Keyword::Else},
            {"КОНЕЦ", "END", Keyword::End},
            {"СГРУППИРОВАТЬ", "GROUP", Keyword::Group},
            {"ИМЕЮЩИЕ", "HAVING", Keyword::Having},
            {"ПОМЕСТИТЬ", "INTO", Keyword::Into},
            {"ИТОГИ", "TOTALS", Keyword::Totals},
        };
        std::unordered_map<Str, Keyword> t;
        for (const Entry& e : entries) {
            t.emplace(foldName(u(e.ru)), e.keyword);
            t.emplace(foldName(u(e.en)), e.keyword);
        }
        return t;
    }();
    return table;
}

bool isWordStart(char32_t c) {
    return isLetter(c) || c == U'_';
}
bool isWordPart(char32_t c) {
    return isLetter(c) || isDigit(c) || c == U'_';
}

class Lexer {
public:
    explicit Lexer(StrView text) : src_(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            skipBlanksAndComments();
            Token t;
            t.at = here();
            if (pos_ >= src_.size()) {
                out.push_back(std::move(t));
                return out;
            }
            char32_t c = src_[pos_];
            if (isWordStart(c)) {
                t.kind = Token::Kind::Word;
                t.text = takeWhile(isWordPart);
                t.folded = foldName(t.text);
                auto k = keywords().find(t.folded);
                if (k != keywords().end()) t.keyword = k->second;
            } else if (isDigit(c)) {
                t.kind = Token::Kind::Number;
                t.text = takeWhile(isDigit);
                if (pos_ + 1 < src_.size() && src_[pos_] == U'.' && isDigit(src_[pos_ + 1])) {
                    advance();
                    t.text += U'.';
                    t.text += takeWhile(isDigit);
                }
            } else if (c == U'"') {
                t.kind = Token::Kind::String;
                t.text = readString(t.at);
            } else if (c == U'&') {
                advance();
                if (pos_ >= src_.size() || !isWordStart(src_[pos_]))
                    throw ScriptError(u("Ожидается имя параметра"), t.at);
                t.kind = Token::Kind::Parameter;
                t.text = takeWhile(isWordPart);
                t.folded = foldName(t.text);
            } else {
                t.kind = Token::Kind::Symbol;
                t.text = readSymbol(t.at);
            }
            out.push_back(std::move(t));
        }
    }

private:
    StrView src_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;

    TextPosition here() const { return TextPosition{line_, column_}; }

    void advance() {
        if (src_[pos_] == U'\n') {
            ++line_;
            column_ = 1;
        } else if (src_[pos_] != U'\r') {
            ++column_;
        }
        ++pos_;
    }

    template <class Pred> Str takeWhile(Pred pred) {
        size_t start = pos_;
        while (pos_ < src_.size() && pred(src_[pos_]))
            advance();
        return Str(src_.substr(start, pos_ - start));
    }

    void skipBlanksAndComments() {
        while (pos_ < src_.size()) {
            char32_t c = src_[pos_];
            if (isBlank(c)) {
                advance();
            } else if (c == U'/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == U'/') {
                while (pos_ < src_.size() && src_[pos_] != U'\n')
                    advance();
            } else if (c == U'{') {
                // The query builder's extensions: not part of the query itself.
                TextPosition start = here();
                while (pos_ < src_.size() && src_[pos_] != U'}')
                    advance();
                if (pos_ >= src_.size()) throw ScriptError(u("Ожидается символ '}'"), start);
                advance();
            } else {
                return;
            }
        }
    }

    // A string in double quotes; a doubled quote stands for one, line breaks
    // belong to the value.
    Str readString(TextPosition start) {
        advance();
        Str value;
        for (;;) {
            if (pos_ >= src_.size()) throw ScriptError(u("Ожидается символ '\"'"), start);
            char32_t c = src_[pos_];
            advance();
            if (c == U'"') {
                if (pos_ < src_.size() && src_[pos_] == U'"') {
                    advance();
                    value += U'"';
                    continue;
                }
                return value;
            }
            if (c != U'\r') value += c;
        }
    }

    Str readSymbol(TextPosition start) {
        char32_t c = src_[pos_];
        char32_t next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0;
        if ((c == U'<' && (next == U'>' || next == U'=')) || (c == U'>' && next == U'=')) {
            advance();
            advance();
            return Str{c, next};
        }
        static const StrView single = U"=<>+-*/(),.;";
        if (single.find(c) == StrView::npos)
            throw ScriptError(u("Неизвестный символ '") + Str(1, c) + U"'", start);
        advance();
        return Str(1, c);
    }
};

} // namespace

std::vector<Token> tokenizeQuery(StrView text) {
    return Lexer(text).run();
}

} // namespace bsl::infobase::query
