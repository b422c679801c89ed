// ЧтениеXML: a document read forward node by node from a file or a string,
// with the platform's view of the nodes (an empty element is a start and an
// end, whitespace between elements is skipped unless asked for).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <libxml/xmlreader.h>

#include "bsl/core/object.h"
#include "platform/xml/node_type.h"

namespace bsl::xml {

class XmlReaderObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

private:
    struct ReaderFree {
        void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
    };
    struct Attribute {
        Str name, localName, prefix, namespaceUri, value;
    };
    struct Node {
        NodeType type = NodeType::None;
        Str name, localName, prefix, namespaceUri, value;
        bool hasValue = false;
        std::vector<Attribute> attributes;
    };
    // The first error libxml2 reported for this document.
    struct ParseError {
        bool set = false;
        bool fatal = false;
        int line = 0, column = 0;
        std::string message;
    };

    static void collectError(void* self, xmlErrorPtr error);
    static void collectParserError(void* parserContext, xmlErrorPtr error);
    ParseError wholeDocumentError() const;

    void openFile(const Str& path);
    void openString(const Str& text);
    void start(std::string bytes, const char* url, const char* encoding, int extraOptions);
    void close();
    bool read();
    void skip();
    void takeNode(int libxmlType);
    [[noreturn]] void failParse();
    Value attributeValue(Args a);
    const Attribute& attributeAt(Args a, std::string_view method);

    std::string bytes_; // the document, alive as long as the reader
    std::string url_, encoding_;
    int options_ = 0;
    std::unique_ptr<xmlTextReader, ReaderFree> reader_;
    bool opened_ = false;
    bool ended_ = false;
    ParseError error_;
    Node node_;
    bool pendingEnd_ = false; // the current node is an empty element: its end comes next
    bool ignoreWhitespace_ = true;
};

// ЧтениеXML for Новый.
void registerXmlReader(Interpreter& in);

} // namespace bsl::xml
