// The answer documents of the member object: parsed answers walked node by
// node. Backed by libxml2 on every platform, so both targets behave alike.
#pragma once

#include "answer_limits.h"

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

    // Text of a leaf: an element's text and CDATA pieces joined ("" for none;
    // comments and instructions beside them skipped), the value of a text,
    // CDATA, comment or instruction node. Fails for an element with element
    // children.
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
    // Refuses a document type declaration before it is parsed, and fails,
    // before the tree grows past them, when the answer has more nodes of any
    // kind than the limits allow (answer_limits.h).
    static Answer parse(std::string_view bytes, const AnswerLimits& limits = {});

    Node root() const;                                 // the document element
    Node findTopLevel(std::u16string_view name) const; // declaration, root, comments

    // The document as UTF-8 XML.
    std::string serialize() const;

private:
    std::shared_ptr<const DocumentHolder> document_;
};

} // namespace nomvex::xml
