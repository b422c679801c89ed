// ЗаписьXML: a document written forward, element by element, into a file or
// into a string the script takes back at Закрыть; and ПараметрыЗаписиXML,
// the encoding and layout it writes with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <libxml/xmlwriter.h>

#include "bsl/core/object.h"
#include "platform/xml/document_output.h"

namespace bsl::xml {

class WriteSettingsObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Str encoding = U"UTF-8";
    Str version = U"1.0";
    bool indent = true;
    bool indentAttributes = false;
};

class XmlWriterObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    // A file still open gets what was written, as when the script closes it.
    ~XmlWriterObject() override;

private:
    struct WriterFree {
        void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
    };
    enum class Target { None, File, String };

    void openFile(Args a);
    void openString(Args a);
    Str close();
    void writeDeclaration();
    void startElement(const Str& name, const Str& namespaceUri);
    void writeAttribute(Args a);
    void writeNamespaceMapping(const Str& prefix, const Str& uri);
    void endElement();
    void writeAttributeText(const xmlChar* name, const std::string& value, std::string_view method);
    void writeText(const Str& text);
    void writeComment(const Str& text);
    void writeCData(const Str& text);
    void writeRaw(const Str& text);

    // Starts a fresh writer into the output.
    void begin(Target target, const WriteSettingsObject& settings,
               std::unique_ptr<DocumentOutput> output);
    xmlTextWriter& writer(std::string_view method);
    void check(int rc, std::string_view method);
    // The prefix bound to a namespace in the open elements; nullptr when none.
    const std::string* prefixOf(const std::string& uri) const;
    // Ends the open elements, hands everything written to the output and
    // frees the writer; the output stays for the caller to finish.
    void finishDocument(std::string_view method);
    void finishFile(std::string_view method);

    Target target_ = Target::None;
    WriteSettingsObject settings_;
    std::string path_;
    // Declared before the writer: the writer flushes into its output when freed.
    std::unique_ptr<DocumentOutput> output_;
    std::unique_ptr<xmlTextWriter, WriterFree> writer_;
    bool wroteAnything_ = false;
    // Namespace prefixes declared on each open element, innermost last.
    std::vector<std::vector<std::pair<std::string, std::string>>> scopes_;
};

// ЗаписьXML and ПараметрыЗаписиXML for Новый.
void registerXmlWriter(Interpreter& in);

} // namespace bsl::xml
