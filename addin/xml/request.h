// The request document: a declaration, a root element and its children, each
// with its text and at most one attribute. A mailing carries one element per
// recipient, so the document is kept as the bytes that are sent, written as
// each element is added; nothing else is kept per element.
#pragma once

#include "byte_buffer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace nomvex::xml {

class Request {
public:
    Request(); // a document with its declaration and no root yet

    // Sets the document element and removes every element under the old
    // one. Fails for a name that XML does not allow, changing nothing.
    void appendRoot(std::u16string_view name);

    // Appends an element under the top-level element named root, with its text
    // and, when both are non-empty, one attribute. A text or attribute value
    // holding a character XML 1.0 cannot carry fails, naming the element,
    // before anything is added; so does a bad element name. A bad attribute
    // name fails after the element has been added with its text.
    void appendElement(std::u16string_view root, std::u16string_view name, std::u16string_view text,
                       std::u16string_view attributeName, std::u16string_view attributeValue);

    // The UTF-8 document, beginning with <?xml version="1.0" encoding="UTF-8"?>:
    // valid until the next change.
    std::string_view bytes() const { return bytes_.view(); }

    // The same bytes with the text of every element and the value of every
    // attribute called name replaced by mask: for copies that must not carry
    // a secret.
    std::string serializeMasked(std::u16string_view name, std::u16string_view mask) const;

private:
    void resetToRoot();

    ByteBuffer bytes_;     // the whole document, its root closed
    std::string root_;     // UTF-8; empty: no root yet
    std::size_t tail_ = 0; // the bytes at the end that close the root
    bool hasElements_ = false;
};

} // namespace nomvex::xml
