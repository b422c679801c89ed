/*
 * Walks the element children of one node with a cursor that a matching name moves on and a
 * mismatch leaves in place; the nodes belong to the document, which must outlive the reader.
 */
#include "request_reader.h"

#include "refusal.h"
#include "xml.h"

namespace gateway {

RequestReader::RequestReader(const xmlNode* data) : children_(element_children(data)) {}

std::string RequestReader::peek() const {
    return next_ < children_.size() ? node_name(children_[next_]) : std::string();
}

std::optional<std::string> RequestReader::optional(const char* name) {
    if (peek() != name) return std::nullopt;
    return node_text(children_[next_++]);
}

// Since a mismatch consumes nothing, peek() still names the element found instead, or is empty at
// the end.
std::string RequestReader::required(const char* name) {
    auto text = optional(name);
    if (!text) {
        throw Refusal(refusal_code::structure,
                      std::string("Не указан элемент ") + name +
                          (peek().empty() ? std::string() : " (на его месте " + peek() + ")"));
    }
    return *text;
}

std::vector<const xmlNode*> RequestReader::repeated(const char* name) {
    std::vector<const xmlNode*> nodes;
    while (peek() == name)
        nodes.push_back(children_[next_++]);
    return nodes;
}

void RequestReader::finish() const {
    if (next_ < children_.size()) {
        throw Refusal(refusal_code::structure, "Лишний элемент " + peek());
    }
}

} // namespace gateway
