/*
 * Wraps libxml2 so that callers handle std::string and an owning document pointer instead of its
 * allocated buffers. One half parses a document and reads names, text and attributes from its
 * nodes; the other, XmlWriter, builds a tree and dumps it. Nodes are handed out as bare pointers
 * and stay valid only as long as their document.
 */
#include "xml.h"

#include <libxml/parser.h>

#include <stdexcept>

namespace gateway {
namespace {

const xmlChar* as_xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Takes ownership of text: it is copied, then released with xmlFree, so a caller must not use it
// again.
std::string owned_text(xmlChar* text) {
    if (text == nullptr) return {};
    std::string result(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

} // namespace

XmlDocPtr parse_xml(std::string_view bytes) {
    if (bytes.empty()) return nullptr;
    // Parser messages are silenced, so a null result is the only sign of bad input.
    return XmlDocPtr(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "request.xml",
                                   nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::vector<xmlNode*> element_children(const xmlNode* node) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    }
    return children;
}

std::string node_name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

std::string node_text(const xmlNode* node) {
    return owned_text(xmlNodeGetContent(node));
}

std::optional<std::string> node_attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, as_xml(name));
    if (value == nullptr) return std::nullopt;
    return owned_text(value);
}

XmlWriter::XmlWriter(const char* root_name) : doc_(xmlNewDoc(as_xml("1.0"))), root_(nullptr) {
    if (!doc_) throw std::runtime_error("XmlWriter: libxml2 could not create a document");
    root_ = xmlNewDocNode(doc_.get(), nullptr, as_xml(root_name), nullptr);
    xmlDocSetRootElement(doc_.get(), root_);
}

xmlNode* XmlWriter::add(xmlNode* parent, const char* name, std::string_view text) {
    xmlNode* node = xmlNewChild(parent, nullptr, as_xml(name), nullptr);
    // The text goes in raw and is escaped on output, so "a & b" needs no preparation; empty text
    // adds no content node.
    if (!text.empty()) {
        xmlNodeAddContentLen(node, reinterpret_cast<const xmlChar*>(text.data()),
                             static_cast<int>(text.size()));
    }
    return node;
}

void XmlWriter::set_attribute(xmlNode* node, const char* name, std::string_view value) {
    // The temporary string supplies the terminating NUL that a view may lack.
    xmlSetProp(node, as_xml(name), as_xml(std::string(value).c_str()));
}

std::string XmlWriter::serialise() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    // The final 0 turns indentation off, so no whitespace is added between elements.
    xmlDocDumpFormatMemoryEnc(doc_.get(), &buffer, &size, "UTF-8", 0);
    if (buffer == nullptr) throw std::runtime_error("XmlWriter: libxml2 could not serialise");
    std::string result(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return result;
}

} // namespace gateway
