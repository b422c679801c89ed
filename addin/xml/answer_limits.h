// What parsing one answer may cost. The HTTP client bounds the answer's
// bytes; these bound the tree libxml2 builds from them (about 140 bytes per
// element or attribute) and the time it takes: libxml2 2.9 checks each
// attribute of an element against all the earlier ones, so a single element
// with tens of thousands of attributes takes seconds to minutes.
#pragma once

#include <cstddef>
#include <string_view>

namespace nomvex::xml {

struct AnswerLimits {
    // The gateway's biggest answer, the delivery report of a 100,000-recipient
    // mailing, has about 100,000 elements and no attributes.
    std::size_t elements = 250'000;
    std::size_t attributes = 250'000;
    std::size_t attributesPerElement = 256;
};

// Looks at every start tag of the document, and at the literals of its
// internal DTD subset (whose entities may hold start tags), before libxml2
// does: throws Failure when one could carry more attributes than allowed.
// UTF-16 documents are looked at by code unit, the others by byte.
void checkAttributesPerElement(std::string_view document, std::size_t limit);

} // namespace nomvex::xml
