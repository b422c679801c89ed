#include "bsl/stdlib/brace_text.h"

#include "bsl/core/errors.h"

namespace bsl {

void badBraceText() {
    raise("Неправильный формат строки внутреннего представления значения");
}

Str braceQuoted(const Str& s) {
    Str out = U"\"";
    for (char32_t c : s) {
        if (c == U'"') out += U'"';
        out += c;
    }
    return out + U"\"";
}

namespace {

class Reader {
public:
    explicit Reader(const Str& s) : s_(s) {}

    BraceNode parse() {
        BraceNode n = node(0);
        skip();
        if (i_ != s_.size()) badBraceText();
        return n;
    }

private:
    void skip() {
        while (i_ < s_.size() && isBlank(s_[i_]))
            ++i_;
    }

    BraceNode node(int depth) {
        if (depth > kMaxBraceDepth) badBraceText();
        skip();
        if (i_ >= s_.size()) badBraceText();
        BraceNode n;
        if (s_[i_] == U'{') {
            ++i_;
            n.isList = true;
            skip();
            if (i_ < s_.size() && s_[i_] == U'}') {
                ++i_;
                return n;
            }
            for (;;) {
                n.items.push_back(node(depth + 1));
                skip();
                if (i_ >= s_.size()) badBraceText();
                if (s_[i_] == U',') {
                    ++i_;
                    continue;
                }
                if (s_[i_] != U'}') badBraceText();
                ++i_;
                return n;
            }
        }
        if (s_[i_] == U'"') {
            ++i_;
            n.isString = true;
            for (;;) {
                if (i_ >= s_.size()) badBraceText();
                char32_t c = s_[i_++];
                if (c == U'"') {
                    if (i_ < s_.size() && s_[i_] == U'"') {
                        n.atom += U'"';
                        ++i_;
                        continue;
                    }
                    return n;
                }
                n.atom += c;
            }
        }
        while (i_ < s_.size() && s_[i_] != U',' && s_[i_] != U'}' && !isBlank(s_[i_]))
            n.atom += s_[i_++];
        if (n.atom.empty()) badBraceText();
        return n;
    }

    const Str& s_;
    size_t i_ = 0;
};

} // namespace

BraceNode parseBraceText(const Str& text) {
    return Reader(text).parse();
}

} // namespace bsl
