#include "request.h"

#include "../failure.h"
#include "text/utf.h"

#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace nomvex::xml {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An escaped UTF-16 code unit takes at most this many bytes ("&quot;"; a
// character takes at most 3 bytes per unit in UTF-8).
constexpr std::size_t kMostBytesPerUnit = 6;

// The name in UTF-8, when XML allows it as an element or attribute name.
std::optional<std::string> validName(std::u16string_view name) {
    std::string utf8 = text::toUtf8(name);
    // libxml2 reads a name up to its first NUL: one inside would be cut off.
    if (name.empty() || utf8.find('\0') != std::string::npos ||
        xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) != 0)
        return std::nullopt;
    return utf8;
}

Failure nameRefused(const char16_t* what, std::u16string_view name) {
    return Failure(std::u16string(what) + u" \"" + std::u16string(name) +
                   u"\" не допускается в XML");
}

// The first character of text that XML 1.0 cannot carry (NUL, C0 controls
// other than tab, line feed and carriage return, U+FFFE, U+FFFF, a surrogate
// without its pair): its 0-based position and value.
std::optional<std::pair<std::size_t, char16_t>> unwritable(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i; // a pair: a character beyond U+FFFF
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || high || low || c == 0xFFFE ||
            c == 0xFFFF)
            return std::pair{i, c};
    }
    return std::nullopt;
}

// Refuses, naming what holds it, a text that would make the request
// document not well-formed: nothing is cut, nothing is sent.
void checkWritable(std::u16string_view text, const std::u16string& what) {
    const auto found = unwritable(text);
    if (!found) return;
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(found->second));
    throw Failure(what + u" содержит символ U+" + text::fromUtf8(code) + u" (позиция " +
                  text::fromUtf8(std::to_string(found->first + 1)) +
                  u"), который нельзя передать в XML");
}

enum class Place { text, attribute };

// Writes text, which checkWritable has passed, as UTF-8 with the markup
// characters escaped. Line breaks and tabs stay in a text but are character
// references in an attribute value, where a reader would turn them into
// spaces; a carriage return is a reference in both.
void putEscaped(ByteBuffer& out, std::u16string_view text, Place place) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            switch (c) {
            case u'<':
                out.put("&lt;");
                continue;
            case u'>':
                out.put("&gt;");
                continue;
            case u'&':
                out.put("&amp;");
                continue;
            case u'"':
                out.put("&quot;");
                continue;
            case u'\r':
                out.put("&#13;");
                continue;
            case u'\t':
                if (place == Place::attribute) {
                    out.put("&#9;");
                    continue;
                }
                break;
            case u'\n':
                if (place == Place::attribute) {
                    out.put("&#10;");
                    continue;
                }
                break;
            default:
                break;
            }
            out.put(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF) // checked: its low half follows
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x800) {
            out.put(static_cast<char>(0xC0 | (c >> 6)));
        } else {
            if (c < 0x10000) {
                out.put(static_cast<char>(0xE0 | (c >> 12)));
            } else {
                out.put(static_cast<char>(0xF0 | (c >> 18)));
                out.put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            }
            out.put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        out.put(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t escapedBound(std::size_t units) {
    // A quarter of the address space at most, so that sums of bounds cannot wrap.
    if (units > static_cast<std::size_t>(-1) / (4 * kMostBytesPerUnit)) throw std::bad_alloc();
    return units * kMostBytesPerUnit;
}

std::string escaped(std::u16string_view text, Place place) {
    checkWritable(text, u"Маска");
    ByteBuffer out;
    out.reserveMore(escapedBound(text.size()));
    putEscaped(out, text, place);
    return std::string(out.view());
}

} // namespace

Request::Request() {
    bytes_.append(kDeclaration);
}

void Request::resetToRoot() {
    bytes_.reserveMore(root_.size() + 4);
    bytes_.truncate(kDeclaration.size());
    bytes_.put('<');
    bytes_.put(root_);
    bytes_.put("/>\n");
    tail_ = 3;
    hasElements_ = false;
}

void Request::appendRoot(std::u16string_view name) {
    auto utf8 = validName(name);
    if (!utf8) throw nameRefused(u"Имя элемента", name);
    root_ = std::move(*utf8);
    resetToRoot();
}

void Request::appendElement(std::u16string_view root, std::u16string_view name,
                            std::u16string_view text, std::u16string_view attributeName,
                            std::u16string_view attributeValue) {
    if (root_.empty() || root_ != text::toUtf8(root))
        throw Failure(u"В документе запроса нет корневого элемента \"" + std::u16string(root) +
                      u"\"");
    const auto element = validName(name);
    if (!element) throw nameRefused(u"Имя элемента", name);
    checkWritable(text, u"Текст элемента \"" + std::u16string(name) + u"\"");
    const bool withAttribute = !attributeName.empty() && !attributeValue.empty();
    if (withAttribute)
        checkWritable(attributeValue, u"Значение атрибута \"" + std::u16string(attributeName) +
                                          u"\" элемента \"" + std::u16string(name) + u"\"");
    const auto attribute = withAttribute ? validName(attributeName) : std::nullopt;

    // Room for all of it first: the document is never left half-written.
    bytes_.reserveMore(2 * element->size() + (attribute ? attribute->size() : 0) +
                       escapedBound(text.size()) + escapedBound(attributeValue.size()) +
                       root_.size() + 16);
    bytes_.truncate(bytes_.size() - tail_);
    if (!hasElements_) bytes_.put('>');
    bytes_.put('<');
    bytes_.put(*element);
    if (attribute) {
        bytes_.put(' ');
        bytes_.put(*attribute);
        bytes_.put("=\"");
        putEscaped(bytes_, attributeValue, Place::attribute);
        bytes_.put('"');
    }
    if (text.empty()) {
        bytes_.put("/>");
    } else {
        bytes_.put('>');
        putEscaped(bytes_, text, Place::text);
        bytes_.put("</");
        bytes_.put(*element);
        bytes_.put('>');
    }
    bytes_.put("</");
    bytes_.put(root_);
    bytes_.put(">\n");
    tail_ = root_.size() + 4;
    hasElements_ = true;
    // The element with its text is in the document before the attribute is
    // set: a bad attribute name fails the call and leaves the element as it is.
    if (withAttribute && !attribute) throw nameRefused(u"Имя атрибута", attributeName);
}

// The document is read back as it was written: every element is "<name",
// then " attribute=\"value\"" or nothing, then "/>" or ">text</name>", where
// no name holds a space, '/', '>', '=' or '"', no value holds '"' and no text
// holds '<'.
std::string Request::serializeMasked(std::u16string_view name, std::u16string_view mask) const {
    const std::string_view document = bytes();
    if (!hasElements_) return std::string(document);
    const std::string secret = text::toUtf8(name);
    const std::string maskedText = escaped(mask, Place::text);
    const std::string maskedValue = escaped(mask, Place::attribute);

    std::string out;
    out.reserve(document.size());
    std::size_t at = kDeclaration.size() + root_.size() + 2; // past "<root>"
    out.append(document.substr(0, at));
    const std::size_t end = document.size() - tail_;
    while (at < end) {
        const std::size_t nameEnd = document.find_first_of(" />", at + 1);
        const std::string_view element = document.substr(at + 1, nameEnd - at - 1);
        out.append(document.substr(at, nameEnd - at));
        at = nameEnd;
        if (document[at] == ' ') {
            const std::size_t valueStart = document.find('=', at) + 2;
            const std::size_t valueEnd = document.find('"', valueStart);
            const std::string_view attribute = document.substr(at + 1, valueStart - at - 3);
            out.append(document.substr(at, valueStart - at));
            out.append(attribute == secret ? std::string_view(maskedValue)
                                           : document.substr(valueStart, valueEnd - valueStart));
            out += '"';
            at = valueEnd + 1;
        }
        if (document[at] == '/') {
            out.append("/>");
            at += 2;
            continue;
        }
        const std::size_t textEnd = document.find('<', at);
        const std::size_t closeEnd = textEnd + element.size() + 3; // past "</name>"
        if (element == secret && maskedText.empty()) {
            out.append("/>"); // no text: the element closes itself
        } else {
            out += '>';
            out.append(element == secret ? std::string_view(maskedText)
                                         : document.substr(at + 1, textEnd - at - 1));
            out.append(document.substr(textEnd, closeEnd - textEnd));
        }
        at = closeEnd;
    }
    out.append(document.substr(end));
    return out;
}

} // namespace nomvex::xml
