// The 7.7 designer's list text: `{"item",{"nested"},…}`, every item a quoted
// string (a `"` doubled inside), a CR LF before every nested list. Items are
// bytes already in windows-1251.
#pragma once

#include <string>
#include <vector>

namespace nomvex::ert {

struct ListItem {
    bool isList = false;
    std::string text;
    std::vector<ListItem> items;

    static ListItem value(std::string text) { return {false, std::move(text), {}}; }
    static ListItem value(long long number) { return value(std::to_string(number)); }
    static ListItem list(std::vector<ListItem> items = {}) { return {true, {}, std::move(items)}; }
};

std::string renderList(const ListItem& list);

// Reads one list from the start of `text`; `consumed` receives its length.
// Throws std::runtime_error naming `origin` and the offset of a fault.
ListItem parseList(std::string_view text, std::string_view origin, std::size_t& consumed);

// Splits the length prefix off `data`: the text it counts, and in `rest`
// what follows it. Throws std::runtime_error when the data is shorter.
std::string_view unprefix(std::string_view data, std::string_view origin, std::string_view& rest);

// The MFC string length that precedes the dialog and metadata texts: one
// byte below 0xFF, FF and two bytes below 0xFFFE, FF FF FF and four bytes
// otherwise, little-endian.
std::string lengthPrefix(std::size_t length);

} // namespace nomvex::ert
