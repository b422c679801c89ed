// Thin RAII layer over libxml2 for the gateway's request and answer documents.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Parses a document as received; no network access, no entity expansion.
// Returns nullptr when the bytes are not well-formed XML.
XmlDocPtr parse_xml(std::string_view bytes);

// Element children of a node, in document order (text and comments skipped).
std::vector<xmlNode*> element_children(const xmlNode* node);

std::string node_name(const xmlNode* node);
std::string node_text(const xmlNode* node);
std::optional<std::string> node_attribute(const xmlNode* node, const char* name);

// Builds a document element by element and serialises it as UTF-8.
class XmlWriter {
public:
    explicit XmlWriter(const char* root_name);

    xmlNode* root() const { return root_; }
    // Appends <name>text</name> under parent and returns it.
    xmlNode* add(xmlNode* parent, const char* name, std::string_view text = {});
    void set_attribute(xmlNode* node, const char* name, std::string_view value);

    std::string serialise() const;

private:
    XmlDocPtr doc_;
    xmlNode* root_;
};

} // namespace gateway
