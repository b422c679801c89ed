#include "bsl/stdlib/string_ops.h"

#include <algorithm>

#include "bsl/core/errors.h"

namespace bsl {

Str trimLeft(StrView s) {
    size_t b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return Str(s.substr(b));
}

Str trimRight(StrView s) {
    size_t e = s.size();
    while (e > 0 && isBlank(s[e - 1]))
        --e;
    return Str(s.substr(0, e));
}

Str trimBoth(StrView s) {
    return trimRight(trimLeft(s));
}

int64_t countOccurrences(const Str& s, const Str& sub) {
    if (sub.empty()) return 0;
    int64_t count = 0;
    for (size_t pos = s.find(sub); pos != Str::npos; pos = s.find(sub, pos + sub.size()))
        ++count;
    return count;
}

Str replaceAll(const Interpreter& in, const Str& s, const Str& from, const Str& to) {
    if (from.empty()) return s; // nothing to look for: the text stays as it is
    if (to.size() > from.size()) {
        auto hits = static_cast<size_t>(countOccurrences(s, from));
        size_t growth = to.size() - from.size();
        size_t room = in.settings().maxItems - std::min(s.size(), in.settings().maxItems);
        if (hits > 0 && growth > room / hits) raiseOutOfMemory();
    }
    Str out;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == Str::npos) break;
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(s, pos, Str::npos);
    return out;
}

std::vector<Str> splitLines(const Str& s) {
    std::vector<Str> lines;
    Str line;
    for (char32_t c : s) {
        if (c == U'\n') {
            if (!line.empty() && line.back() == U'\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty() && line.back() == U'\r') line.pop_back();
    lines.push_back(std::move(line));
    return lines;
}

bool isBlankText(StrView s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return isBlank(c); });
}

} // namespace bsl
