#include "brace.h"

#include <cctype>

namespace formats::brace {

Value Value::base64(std::string_view data) {
    return Value(Kind::Base64, std::string(data));
}

Value Value::list(std::vector<Value> items) {
    Value v(Kind::List, {});
    v.items_ = std::move(items);
    return v;
}

const Value& Value::at(size_t i, std::string_view where) const {
    if (kind_ != Kind::List) throw FormatError(std::string(where) + ": a list was expected");
    if (i >= items_.size())
        throw FormatError(std::string(where) + ": item " + std::to_string(i + 1) +
                          " is missing (the record has " + std::to_string(items_.size()) + ")");
    return items_[i];
}

long long Value::asNumber(std::string_view where) const {
    if (kind_ != Kind::Bare || text_.empty())
        throw FormatError(std::string(where) + ": a number was expected");
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text_, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text_.size())
        throw FormatError(std::string(where) + ": \"" + text_ + "\" is not a number");
    return n;
}

const std::string& Value::asString(std::string_view where) const {
    if (kind_ != Kind::String)
        throw FormatError(std::string(where) + ": a quoted string was expected");
    return text_;
}

const std::string& Value::asBare(std::string_view where) const {
    if (kind_ != Kind::Bare) throw FormatError(std::string(where) + ": a bare item was expected");
    return text_;
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void writeTo(const Value& v, std::string& out, bool root) {
    switch (v.kind()) {
    case Value::Kind::Bare:
        out += v.text();
        break;
    case Value::Kind::String:
        out += '"';
        for (char c : v.text()) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
        break;
    case Value::Kind::Base64: {
        if (!root) out += "\r\n";
        out += "{#base64:";
        std::string encoded = encodeBase64(v.text());
        for (size_t i = 0; i < encoded.size(); i += 64) {
            if (i) out += "\r\n";
            out += encoded.substr(i, 64);
        }
        out += '}';
        break;
    }
    case Value::Kind::List:
        if (!root) out += "\r\n";
        out += '{';
        for (size_t i = 0; i < v.items().size(); ++i) {
            if (i) out += ',';
            writeTo(v.items()[i], out, false);
        }
        out += '}';
        break;
    }
}

class Parser {
public:
    Parser(std::string_view text, std::string_view what) : s_(text), what_(what) {
        if (s_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos_ = kByteOrderMark.size();
    }

    Value document() {
        skipSpace();
        Value v = value();
        skipSpace();
        if (pos_ != s_.size()) fail("text after the end of the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw FormatError(std::string(what_) + ", offset " + std::to_string(pos_) + ": " + why);
    }
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == '\r' || s_[pos_] == '\n' || s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }
    Value value() {
        if (pos_ >= s_.size()) fail("the text ends inside a value");
        char c = s_[pos_];
        if (c == '{') {
            if (s_.substr(pos_, 9) == "{#base64:") return base64();
            return list();
        }
        if (c == '"') return quoted();
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '}' && s_[pos_] != '\r' &&
               s_[pos_] != '\n')
            ++pos_;
        // Bare items are numbers and identifiers.
        for (size_t i = start; i < pos_; ++i) {
            const char b = s_[i];
            if (!std::isalnum(static_cast<unsigned char>(b)) && b != '-' && b != '+' && b != '.') {
                pos_ = i;
                fail(std::string("'") + b + "' in a bare item");
            }
        }
        return Value::bare(std::string(s_.substr(start, pos_ - start)));
    }
    Value list() {
        // A hostile file must not exhaust the stack: the platform's records
        // nest a few dozen levels.
        if (++depth_ > kMaxDepth) fail("lists nested deeper than " + std::to_string(kMaxDepth));
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        ++pos_; // {
        Value v = Value::list();
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return v;
        }
        for (;;) {
            skipSpace();
            v.add(value());
            skipSpace();
            if (pos_ >= s_.size()) fail("a list is not closed");
            if (s_[pos_] == '}') {
                ++pos_;
                return v;
            }
            if (s_[pos_] != ',') fail("',' or '}' expected");
            ++pos_;
        }
    }
    Value quoted() {
        ++pos_;
        std::string text;
        for (;;) {
            if (pos_ >= s_.size()) fail("a quoted string is not closed");
            char c = s_[pos_++];
            if (c == '"') {
                if (pos_ < s_.size() && s_[pos_] == '"') {
                    text += '"';
                    ++pos_;
                    continue;
                }
                return Value::string(std::move(text));
            }
            text += c;
        }
    }
    Value base64() {
        pos_ += 9;
        size_t end = s_.find('}', pos_);
        if (end == std::string_view::npos) fail("a base64 block is not closed");
        std::string text;
        for (char c : s_.substr(pos_, end - pos_))
            if (c != '\r' && c != '\n') text += c;
        pos_ = end + 1;
        return Value::base64(decodeBase64(text, what_));
    }

    static constexpr int kMaxDepth = 500;
    std::string_view s_;
    std::string_view what_;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

std::string write(const Value& v) {
    std::string out;
    writeTo(v, out, true);
    return out;
}

std::string writeFile(const Value& v) {
    return std::string(kByteOrderMark) + write(v);
}

Value parse(std::string_view text, std::string_view what) {
    return Parser(text, what).document();
}

std::string encodeBase64(std::string_view data) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        unsigned n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (data.size() - i == 1) {
        unsigned n = uint8_t(data[i]) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (data.size() - i == 2) {
        unsigned n = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string decodeBase64(std::string_view text, std::string_view what) {
    auto digit = [&](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        throw FormatError(std::string(what) + ": '" + std::string(1, c) + "' in a base64 block");
    };
    if (text.size() % 4 != 0)
        throw FormatError(std::string(what) + ": a base64 block of " + std::to_string(text.size()) +
                          " characters (not a multiple of 4)");
    std::string out;
    for (size_t i = 0; i < text.size(); i += 4) {
        int pad = (text[i + 3] == '=') + (text[i + 2] == '=');
        if (pad && i + 4 != text.size())
            throw FormatError(std::string(what) + ": padding inside a base64 block");
        unsigned n = (digit(text[i]) << 18) | (digit(text[i + 1]) << 12) |
                     (pad > 1 ? 0 : digit(text[i + 2]) << 6) | (pad ? 0 : digit(text[i + 3]));
        out += char(n >> 16);
        if (pad < 2) out += char((n >> 8) & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

} // namespace formats::brace
