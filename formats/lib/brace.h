// The platform's brace text: lists in braces of bare items (numbers,
// identifiers), quoted strings ("" inside for ") and base64 blocks
// ({#base64:...}). Files are UTF-8 with a byte-order mark.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace formats::brace {

class Value {
public:
    enum class Kind { Bare, String, Base64, List };

    static Value bare(std::string text) { return Value(Kind::Bare, std::move(text)); }
    static Value number(long long n) { return bare(std::to_string(n)); }
    static Value string(std::string text) { return Value(Kind::String, std::move(text)); }
    // `data` is the raw bytes; the text holds them encoded.
    static Value base64(std::string_view data);
    static Value list(std::vector<Value> items = {});

    Kind kind() const { return kind_; }
    bool isList() const { return kind_ == Kind::List; }
    // Bare text, string contents, or the decoded bytes of a base64 block.
    const std::string& text() const { return text_; }
    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }
    Value& add(Value v) {
        items_.push_back(std::move(v));
        return items_.back();
    }
    size_t size() const { return items_.size(); }

    // Checked access for readers: `where` names the record in the message.
    const Value& at(size_t i, std::string_view where) const;
    long long asNumber(std::string_view where) const;
    const std::string& asString(std::string_view where) const;
    const std::string& asBare(std::string_view where) const;

    bool operator==(const Value&) const = default;

private:
    Value(Kind k, std::string t) : kind_(k), text_(std::move(t)) {}
    Kind kind_;
    std::string text_;
    std::vector<Value> items_;
};

// A malformed brace text or record: what and where.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as the platform lays it out: CR LF before every nested list,
// base64 wrapped at 64 characters over CR LF lines. No byte-order mark.
std::string write(const Value& v);
// The same with the byte-order mark, as the files hold it.
std::string writeFile(const Value& v);

// Reads one value; a leading byte-order mark and line breaks between items
// are skipped. Throws FormatError naming `what` and the offset.
Value parse(std::string_view text, std::string_view what);

std::string encodeBase64(std::string_view data);
std::string decodeBase64(std::string_view text, std::string_view what);

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace formats::brace
