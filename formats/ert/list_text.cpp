#include "list_text.h"

namespace nomvex::ert {
namespace {

void render(const ListItem& item, std::string& out) {
    if (!item.isList) {
        out.push_back('"');
        for (char c : item.text) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
        return;
    }
    out.push_back('{');
    for (std::size_t i = 0; i < item.items.size(); ++i) {
        if (i > 0) out.push_back(',');
        if (item.items[i].isList) out += "\r\n";
        render(item.items[i], out);
    }
    out.push_back('}');
}

void appendLittleEndian(std::string& out, std::size_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string renderList(const ListItem& list) {
    std::string out;
    render(list, out);
    return out;
}

std::string lengthPrefix(std::size_t length) {
    std::string out;
    if (length < 0xFF) {
        appendLittleEndian(out, length, 1);
    } else if (length < 0xFFFE) {
        out.push_back('\xFF');
        appendLittleEndian(out, length, 2);
    } else {
        out += "\xFF\xFF\xFF";
        appendLittleEndian(out, length, 4);
    }
    return out;
}

} // namespace nomvex::ert
