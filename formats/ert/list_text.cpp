#include "list_text.h"

#include <stdexcept>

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

class Parser {
public:
    Parser(std::string_view text, std::string_view origin) : text_(text), origin_(origin) {}

    ListItem item() {
        if (text_.substr(pos_, 3) == "\r\n{") pos_ += 2;
        if (pos_ >= text_.size()) fail("the text ends inside a list");
        if (text_[pos_] == '{') return list();
        if (text_[pos_] != '"') fail("an item is expected");
        std::string value;
        for (++pos_;; ++pos_) {
            if (pos_ >= text_.size()) fail("the text ends inside a quoted item");
            if (text_[pos_] == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    value.push_back('"');
                    ++pos_;
                    continue;
                }
                ++pos_;
                return ListItem::value(std::move(value));
            }
            value.push_back(text_[pos_]);
        }
    }

    std::size_t position() const { return pos_; }

private:
    ListItem list() {
        ++pos_;
        ListItem result = ListItem::list();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return result;
        }
        for (;;) {
            result.items.push_back(item());
            if (pos_ >= text_.size()) fail("the text ends inside a list");
            if (text_[pos_] == '}') {
                ++pos_;
                return result;
            }
            if (text_[pos_] != ',') fail("',' or '}' is expected");
            ++pos_;
        }
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(std::string(origin_) + ", offset " + std::to_string(pos_) + ": " +
                                 what);
    }

    std::string_view text_;
    std::string_view origin_;
    std::size_t pos_ = 0;
};

} // namespace

ListItem parseList(std::string_view text, std::string_view origin, std::size_t& consumed) {
    Parser parser(text, origin);
    ListItem result = parser.item();
    if (!result.isList) throw std::runtime_error(std::string(origin) + ": the text is not a list");
    consumed = parser.position();
    return result;
}

std::string_view unprefix(std::string_view data, std::string_view origin, std::string_view& rest) {
    std::size_t head = 1, length = 0;
    const auto byte = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(data[i]));
    };
    if (data.empty()) throw std::runtime_error(std::string(origin) + ": empty");
    if (byte(0) < 0xFF) {
        length = byte(0);
    } else if (data.size() >= 3 && !(byte(1) == 0xFF && byte(2) == 0xFF)) {
        head = 3, length = byte(1) | byte(2) << 8;
    } else if (data.size() >= 7) {
        head = 7, length = byte(3) | byte(4) << 8 | byte(5) << 16 | byte(6) << 24;
    } else {
        throw std::runtime_error(std::string(origin) + ": the length prefix is cut short");
    }
    if (data.size() - head < length)
        throw std::runtime_error(std::string(origin) + ": shorter than its length prefix says");
    rest = data.substr(head + length);
    return data.substr(head, length);
}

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
