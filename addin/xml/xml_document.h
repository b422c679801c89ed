// The XML documents of the member object: a flat request document built
// element by element, and parsed answers walked node by node. Backed by
// libxml2 on every platform, so both targets behave alike.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace nomvex::xml {

class DocumentHolder; // owns one libxml2 document

// A reference to one node. It shares ownership of the document that holds the
// node, so it stays valid after the member object moves on to a new answer.
class Node {
public:
    Node() = default;
    Node(std::shared_ptr<const DocumentHolder> document, _xmlNode* node)
        : document_(std::move(document)), node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }

    // Qualified tag name of an element; the DOM's fixed names for other nodes
    // ("#text", "#cdata-section", "#comment"); a processing instruction's target.
    std::u16string name() const;

    // All child nodes count: elements, text, CDATA, comments, instructions.
    int childCount() const;

    // The child at a 0-based position. Fails with "List index out of bounds (%d)".
    Node child(int position) const;

    // The first child whose qualified or local name equals name exactly; inside
    // a namespaced element only children of the same namespace match.
    Node findChild(std::u16string_view name) const;

    // Text of a leaf: "" for an empty element, the value of a sole text or
    // CDATA child, the value of a text-like node. Fails for anything else.
    std::u16string text() const;

    // Value of an attribute by qualified or local name; none when missing.
    std::optional<std::u16string> attribute(std::u16string_view name) const;

private:
    std::shared_ptr<const DocumentHolder> document_;
    _xmlNode* node_ = nullptr;
};

// A parsed answer.
class Answer {
public:
    // Parses the body of an answer: encoding from the byte-order mark or the
    // declaration, UTF-8 otherwise; no DTD loading, no external entities, no
    // network; whitespace-only text between elements dropped. Fails with the
    // parser's message.
    static Answer parse(std::string_view bytes);

    Node root() const;                                 // the document element
    Node findTopLevel(std::u16string_view name) const; // declaration, root, comments

    // The document as UTF-8 XML.
    std::string serialize() const;

private:
    std::shared_ptr<const DocumentHolder> document_;
};

// The request document: a declaration, a root element and its children.
class Request {
public:
    Request(); // a document with its declaration and no root yet
    ~Request();
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;

    // Appends the document element. Fails for a name that XML does not allow.
    void appendRoot(std::u16string_view name);

    // Appends an element under the top-level element named root, with its text
    // and, when both are non-empty, one attribute.
    void appendElement(std::u16string_view root, std::u16string_view name, std::u16string_view text,
                       std::u16string_view attributeName, std::u16string_view attributeValue);

    // UTF-8 bytes, beginning with <?xml version="1.0" encoding="UTF-8"?>.
    std::string serialize() const;

    // The same bytes with the text of root's children named element replaced
    // by mask: for copies that must not carry a secret.
    std::string serialize(std::u16string_view root, std::u16string_view element,
                          std::u16string_view mask) const;

private:
    std::unique_ptr<DocumentHolder> document_;
};

} // namespace nomvex::xml
