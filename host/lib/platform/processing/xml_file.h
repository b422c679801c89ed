// One XML file of a source folder, parsed whole, with the helpers the
// readers share: elements by namespace and local name, texts, attributes,
// and every failure as a ProcessingError naming the file and the line.
#pragma once

#include "platform/processing/processing.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

namespace bsl::processing {

// Namespaces of the designer's files.
inline constexpr std::string_view kMetadataNs = "http://v8.1c.ru/8.3/MDClasses";
inline constexpr std::string_view kLogformNs = "http://v8.1c.ru/8.3/xcf/logform";
inline constexpr std::string_view kCoreNs = "http://v8.1c.ru/8.1/data/core";
inline constexpr std::string_view kReadableNs = "http://v8.1c.ru/8.3/xcf/readable";
inline constexpr std::string_view kSchemaInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";

class XmlFile {
public:
    // Parses `path`; a missing, unreadable or malformed file is a
    // ProcessingError at the parser's line.
    explicit XmlFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    xmlNodePtr root() const { return xmlDocGetRootElement(doc_.get()); }

    [[noreturn]] void fail(const xmlNode* at, const std::string& reason) const;
    int lineOf(const xmlNode* node) const;

    // The element's namespace URI ("" when none) and local name.
    static std::string_view ns(const xmlNode* e);
    static std::string_view name(const xmlNode* e);
    static bool is(const xmlNode* e, std::string_view nsUri, std::string_view localName);

    // Child elements, in order (text and comments skipped).
    static std::vector<xmlNodePtr> children(const xmlNode* e);
    // The only child of that name, or null; a second one is refused.
    xmlNodePtr optionalChild(const xmlNode* e, std::string_view nsUri,
                             std::string_view localName) const;
    xmlNodePtr child(const xmlNode* e, std::string_view nsUri, std::string_view localName) const;

    // The element's whole text content.
    static std::string text(const xmlNode* e);
    // An attribute without namespace; `present` tells an empty value from
    // an absent one.
    static std::string attribute(const xmlNode* e, std::string_view attrName,
                                 bool* present = nullptr);
    std::string requiredAttribute(const xmlNode* e, std::string_view attrName) const;

    // A QName in element text ("xs:string") resolved against the namespaces
    // in scope at `e`: the namespace URI and the local part. An undeclared
    // prefix is refused.
    std::pair<std::string, std::string> resolveQName(const xmlNode* e,
                                                     const std::string& qname) const;

    // "true"/"false" as the designer writes booleans.
    bool boolean(const xmlNode* e) const;
    // A whole number written in decimal.
    int integer(const xmlNode* e) const;

private:
    struct DocFree {
        void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    };
    std::filesystem::path path_;
    std::unique_ptr<xmlDoc, DocFree> doc_;
};

// A multilingual text (<v8:item><v8:lang>ru</v8:lang><v8:content>...): the
// Russian content, else the first item's; "" for an empty element.
std::string localString(const XmlFile& file, const xmlNode* e);

} // namespace bsl::processing
