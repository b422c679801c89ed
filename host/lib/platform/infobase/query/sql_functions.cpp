// SQL functions the query translator emits, registered on every connection.
#include <sqlite3.h>

#include <optional>
#include <vector>

#include "bsl/core/text.h"
#include "platform/infobase/database.h"

namespace bsl::infobase {
namespace {

// One element of a ПОДОБНО pattern: any text (%), any one character (_), one
// of a set ([абв], [а-я]) or none of it ([^...]), or a character itself.
struct PatternItem {
    enum class Kind { AnyText, AnyChar, Set, Char } kind = Kind::Char;
    char32_t c = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matches(char32_t x) const {
        switch (kind) {
        case Kind::AnyChar:
            return true;
        case Kind::Char:
            return x == c;
        case Kind::Set: {
            bool in = false;
            for (const auto& [lo, hi] : ranges)
                in = in || (x >= lo && x <= hi);
            return in != negated;
        }
        case Kind::AnyText:
            break;
        }
        return false;
    }
};

// Case is folded before compiling, so ranges and characters compare folded.
std::optional<std::vector<PatternItem>> compilePattern(const Str& p, std::optional<char32_t> esc) {
    std::vector<PatternItem> out;
    for (size_t i = 0; i < p.size(); ++i) {
        PatternItem item;
        char32_t c = p[i];
        if (esc && c == *esc) {
            if (++i >= p.size()) return std::nullopt;
            item.c = p[i];
        } else if (c == U'%') {
            item.kind = PatternItem::Kind::AnyText;
        } else if (c == U'_') {
            item.kind = PatternItem::Kind::AnyChar;
        } else if (c == U'[') {
            item.kind = PatternItem::Kind::Set;
            size_t j = i + 1;
            if (j < p.size() && p[j] == U'^') {
                item.negated = true;
                ++j;
            }
            for (; j < p.size() && p[j] != U']'; ++j) {
                char32_t lo = p[j];
                if (esc && lo == *esc && j + 1 < p.size()) lo = p[++j];
                char32_t hi = lo;
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    hi = p[j + 2];
                    j += 2;
                }
                item.ranges.emplace_back(lo, hi);
            }
            if (j >= p.size()) return std::nullopt;
            i = j;
        } else {
            item.c = c;
        }
        out.push_back(std::move(item));
    }
    return out;
}

// Greedy match with one backtracking point per %, linear in practice.
bool matchPattern(const Str& s, const std::vector<PatternItem>& p) {
    size_t si = 0, pi = 0;
    size_t starP = SIZE_MAX, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi].kind == PatternItem::Kind::AnyText) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && p[pi].matches(s[si])) {
            ++pi;
            ++si;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternItem::Kind::AnyText)
        ++pi;
    return pi == p.size();
}

Str foldedText(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return lower(fromUtf8(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v)))));
}

// bsl_like(text, pattern[, escape]): ПОДОБНО without regard to case; NULL
// when any argument is NULL.
void bslLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    std::optional<char32_t> esc;
    if (argc == 3) {
        Str e = foldedText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "СПЕЦСИМВОЛ в ПОДОБНО должен быть одним символом", -1);
            return;
        }
        esc = e[0];
    }
    auto pattern = compilePattern(foldedText(argv[1]), esc);
    if (!pattern) {
        sqlite3_result_error(ctx, "Неверный шаблон ПОДОБНО", -1);
        return;
    }
    sqlite3_result_int(ctx, matchPattern(foldedText(argv[0]), *pattern) ? 1 : 0);
}

} // namespace

void registerQueryFunctions(sqlite3* db) {
    for (int argc : {2, 3})
        if (sqlite3_create_function_v2(db, "bsl_like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, bslLike, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("SQL function bsl_like not registered: ") +
                                sqlite3_errmsg(db));
}

} // namespace bsl::infobase
