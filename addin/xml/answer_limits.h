// What parsing one answer may cost. The HTTP client bounds the answer's
// bytes; these bound the tree libxml2 builds from them (about 140 bytes per
// node) and the time it takes: libxml2 2.9 checks each attribute of an
// element against all the earlier ones, so a single element with tens of
// thousands of attributes takes seconds to minutes. The gateway never sends a
// document type declaration, and one is refused before anything of it is
// parsed: its attribute defaults and entities would build what no start tag
// shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nomvex::xml {

struct AnswerLimits {
    // The gateway's biggest answer, the delivery report of a 100,000-recipient
    // mailing, has about 100,000 elements, as many texts and no attributes.
    std::size_t elements = 250'000;
    std::size_t attributes = 250'000; // namespace declarations included
    std::size_t attributesPerElement = 256;
    // Every node built: elements, attributes, text and CDATA pieces (those
    // between elements too, before they are dropped), comments, processing
    // instructions.
    std::size_t nodes = 500'000;
};

// The messages of the limits, as the script reads them.
std::u16string documentTypeRefused();
std::u16string tooManyAttributesOnElement(std::size_t limit);
std::u16string tooManyElements(std::size_t limit);
std::u16string tooManyAttributes(std::size_t limit);
std::u16string tooManyNodes(std::size_t limit);

// Looks at the markup of the document before libxml2 does: throws Failure for
// a document type declaration, and for a start tag that carries more
// attributes than allowed. UTF-16 documents are looked at by code unit, the
// others by byte; the parser refuses a declaration the scan cannot read.
void checkMarkup(std::string_view document, std::size_t attributesPerElement);

} // namespace nomvex::xml
