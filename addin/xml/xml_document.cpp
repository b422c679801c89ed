#include "xml_document.h"

#include "../failure.h"
#include "text/utf.h"
#include "answer_limits.h"
#include "cp1251.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <mutex>
#include <string>

namespace nomvex::xml {

class DocumentHolder {
public:
    explicit DocumentHolder(xmlDocPtr document) : document_(document) {}
    ~DocumentHolder() { xmlFreeDoc(document_); }
    DocumentHolder(const DocumentHolder&) = delete;
    DocumentHolder& operator=(const DocumentHolder&) = delete;
    xmlDocPtr get() const { return document_; }

    // The node that stands for the XML declaration, if the answer had one.
    xmlNodePtr declaration = nullptr;

private:
    xmlDocPtr document_;
};

namespace {

const xmlChar* chars(const std::string& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

std::u16string textOf(const xmlChar* value) {
    return value ? text::fromUtf8(reinterpret_cast<const char*>(value)) : std::u16string();
}

struct XmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlFree>;

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};

// Answers never reach outside the process: every external entity or DTD that
// a document names is refused.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
        registerWindows1251();
    });
}

std::string qualifiedName(const xmlNode* node) {
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    if (node->ns && node->ns->prefix)
        name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

bool isWhitespace(const xmlChar* content) {
    if (!content) return true;
    for (; *content; ++content)
        if (*content != ' ' && *content != '\t' && *content != '\r' && *content != '\n')
            return false;
    return true;
}

// Whitespace-only text between elements carries nothing; a sole text child is
// kept, since it is the element's value.
void dropBlankText(xmlNodePtr parent) {
    for (xmlNodePtr child = parent->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && isWhitespace(child->content) &&
            (child->prev || child->next)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            dropBlankText(child);
        }
        child = next;
    }
}

// libxml2 keeps the XML declaration as document properties, while the DOM the
// scripts were written against shows it as the first top-level node.
bool startsWithDeclaration(std::string_view bytes) {
    static const char utf16le[] = {'<', 0, '?', 0, 'x', 0, 'm', 0, 'l', 0};
    static const char utf16be[] = {0, '<', 0, '?', 0, 'x', 0, 'm', 0, 'l'};
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        bytes.remove_prefix(2);
    return bytes.substr(0, 5) == "<?xml" || bytes.substr(0, 10) == std::string_view(utf16le, 10) ||
           bytes.substr(0, 10) == std::string_view(utf16be, 10);
}

xmlNodePtr addDeclarationNode(xmlDocPtr document) {
    std::string value = "version=\"";
    value += document->version ? reinterpret_cast<const char*>(document->version) : "1.0";
    value += "\"";
    if (document->encoding)
        value +=
            std::string(" encoding=\"") + reinterpret_cast<const char*>(document->encoding) + "\"";
    if (document->standalone == 1)
        value += " standalone=\"yes\"";
    else if (document->standalone == 0)
        value += " standalone=\"no\"";
    xmlNodePtr declaration = xmlNewDocPI(document, BAD_CAST "xml", chars(value));
    if (!declaration) throw std::bad_alloc();
    if (document->children)
        xmlAddPrevSibling(document->children, declaration);
    else
        xmlAddChild(reinterpret_cast<xmlNodePtr>(document), declaration);
    return declaration;
}

std::string dump(xmlDocPtr document) {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &buffer, &size, "UTF-8");
    if (!buffer) throw std::bad_alloc();
    XmlString owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
}

struct DocFree {
    void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};

std::u16string parserMessage(xmlParserCtxtPtr context, std::string_view bytes) {
    const xmlError& error = context->lastError;
    std::string message = error.message ? error.message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = bytes.empty() ? "Document is empty" : "not well-formed";
    std::u16string out = u"Ошибка разбора XML";
    if (error.line > 0) {
        out += u" (строка " + text::fromUtf8(std::to_string(error.line));
        if (error.int2 > 0) out += u", позиция " + text::fromUtf8(std::to_string(error.int2));
        out += u")";
    }
    return out + u": " + text::fromUtf8(message);
}

} // namespace

// Node

std::u16string Node::name() const {
    switch (node_->type) {
    case XML_ELEMENT_NODE:
        return text::fromUtf8(qualifiedName(node_));
    case XML_TEXT_NODE:
        return u"#text";
    case XML_CDATA_SECTION_NODE:
        return u"#cdata-section";
    case XML_COMMENT_NODE:
        return u"#comment";
    case XML_DOCUMENT_NODE:
        return u"#document";
    default:
        return textOf(node_->name);
    }
}

int Node::childCount() const {
    int count = 0;
    for (xmlNodePtr child = node_->children; child; child = child->next)
        ++count;
    return count;
}

Node Node::child(int position) const {
    int index = 0;
    if (position >= 0)
        for (xmlNodePtr child = node_->children; child; child = child->next, ++index)
            if (index == position) return Node(document_, child);
    throw Failure(u"List index out of bounds (" + text::fromUtf8(std::to_string(position)) + u")");
}

Node Node::findChild(std::u16string_view name) const {
    const std::string wanted = text::toUtf8(name);
    const xmlNs* parentNs = node_->type == XML_ELEMENT_NODE ? node_->ns : nullptr;
    for (xmlNodePtr child = node_->children; child; child = child->next) {
        if (parentNs && parentNs->href) {
            if (child->type != XML_ELEMENT_NODE || !child->ns || !child->ns->href ||
                xmlStrcasecmp(child->ns->href, parentNs->href) != 0)
                continue;
        }
        const std::string qualified = child->type == XML_ELEMENT_NODE
                                          ? qualifiedName(child)
                                          : text::toUtf8(Node(document_, child).name());
        const std::string local = child->name ? reinterpret_cast<const char*>(child->name) : "";
        if (qualified == wanted || (child->type == XML_ELEMENT_NODE && local == wanted))
            return Node(document_, child);
    }
    return {};
}

std::u16string Node::text() const {
    switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return textOf(node_->content);
    case XML_ELEMENT_NODE: {
        // Text and CDATA pieces joined; comments and instructions carry none.
        std::string joined;
        for (const xmlNode* child = node_->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content) joined += reinterpret_cast<const char*>(child->content);
            } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
                throw Failure(u"Element \"" + name() + u"\" does not contain a single text node");
            }
        }
        return text::fromUtf8(joined);
    }
    default:
        break;
    }
    throw Failure(u"Element \"" + name() + u"\" does not contain a single text node");
}

std::optional<std::u16string> Node::attribute(std::u16string_view name) const {
    if (node_->type != XML_ELEMENT_NODE) return std::nullopt;
    const std::string wanted = text::toUtf8(name);
    for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next) {
        std::string local = reinterpret_cast<const char*>(attribute->name);
        std::string qualified = local;
        if (attribute->ns && attribute->ns->prefix)
            qualified = reinterpret_cast<const char*>(attribute->ns->prefix) + (":" + local);
        if (qualified == wanted || local == wanted) {
            XmlString value(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
            return textOf(value.get());
        }
    }
    return std::nullopt;
}

// Answer

namespace {

// Counts every node libxml2 builds, those of expanded entities included, and
// stops the parser at the first one over a limit; refuses a document type
// declaration before its subset is parsed.
struct TreeCount {
    AnswerLimits limits;
    std::size_t elements = 0;
    std::size_t attributes = 0;
    std::size_t nodes = 0;
    std::u16string exceeded; // the message, once a limit is passed
};

TreeCount& countOf(void* parser) {
    return *static_cast<TreeCount*>(static_cast<xmlParserCtxtPtr>(parser)->_private);
}

// Stops the parser with the message; true when it was stopped.
bool refuse(void* parser, std::u16string message) {
    countOf(parser).exceeded = std::move(message);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(parser));
    return true;
}

bool overNodes(void* parser, std::size_t added) {
    TreeCount& count = countOf(parser);
    count.nodes += added;
    return count.nodes > count.limits.nodes && refuse(parser, tooManyNodes(count.limits.nodes));
}

void countingStartElement(void* parser, const xmlChar* localName, const xmlChar* prefix,
                          const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                          int attributeCount, int defaultedCount, const xmlChar** attributes) {
    TreeCount& count = countOf(parser);
    // attributeCount includes the defaulted ones; declarations are attributes
    // to the scripts' DOM too.
    const auto onElement =
        static_cast<std::size_t>(attributeCount) + static_cast<std::size_t>(namespaceCount);
    count.elements += 1;
    count.attributes += onElement;
    const AnswerLimits& limits = count.limits;
    if (count.elements > limits.elements) {
        refuse(parser, tooManyElements(limits.elements));
    } else if (onElement > limits.attributesPerElement) {
        refuse(parser, tooManyAttributesOnElement(limits.attributesPerElement));
    } else if (count.attributes > limits.attributes) {
        refuse(parser, tooManyAttributes(limits.attributes));
    } else if (!overNodes(parser, 1 + onElement)) {
        xmlSAX2StartElementNs(parser, localName, prefix, uri, namespaceCount, namespaces,
                              attributeCount, defaultedCount, attributes);
    }
}

// Text arrives in pieces that libxml2 joins into the node before; only a new
// node counts.
template <void (*build)(void*, const xmlChar*, int)>
void countingText(void* parser, const xmlChar* characters, int length) {
    const xmlNode* parent = static_cast<xmlParserCtxtPtr>(parser)->node;
    const xmlNode* before = parent ? parent->last : nullptr;
    build(parser, characters, length);
    if (parent && parent->last != before) overNodes(parser, 1);
}

void countingComment(void* parser, const xmlChar* value) {
    if (!overNodes(parser, 1)) xmlSAX2Comment(parser, value);
}

void countingInstruction(void* parser, const xmlChar* target, const xmlChar* data) {
    if (!overNodes(parser, 1)) xmlSAX2ProcessingInstruction(parser, target, data);
}

void countingReference(void* parser, const xmlChar* name) {
    if (!overNodes(parser, 1)) xmlSAX2Reference(parser, name);
}

// Reached for a declaration the scan before parsing could not read (an
// encoding it does not look into): nothing of the subset is parsed.
void refuseDocumentType(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuse(parser, documentTypeRefused());
}

} // namespace

Answer Answer::parse(std::string_view bytes, const AnswerLimits& limits) {
    initialise();
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw Failure(u"Ошибка разбора XML: ответ слишком велик");
    checkMarkup(bytes, limits.attributesPerElement);
    TreeCount count;
    count.limits = limits;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) throw std::bad_alloc();
    context->_private = &count;
    xmlSAXHandler& sax = *context->sax;
    sax.internalSubset = refuseDocumentType;
    sax.startElementNs = countingStartElement;
    sax.characters = countingText<xmlSAX2Characters>;
    // The same function as characters, or libxml2 would guess at blanks.
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = countingText<xmlSAX2CDataBlock>;
    sax.comment = countingComment;
    sax.processingInstruction = countingInstruction;
    sax.reference = countingReference;
    // No DTD loading, no network; internal entities are expanded within
    // libxml2's amplification limits (no XML_PARSE_HUGE).
    const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr raw = bytes.empty() ? nullptr
                                  : xmlCtxtReadMemory(context.get(), bytes.data(),
                                                      static_cast<int>(bytes.size()), nullptr,
                                                      nullptr, options);
    auto holder = raw ? std::make_shared<DocumentHolder>(raw) : nullptr;
    if (!count.exceeded.empty()) throw Failure(count.exceeded);
    if (!holder || !context->wellFormed || !xmlDocGetRootElement(raw))
        throw Failure(parserMessage(context.get(), bytes));
    dropBlankText(xmlDocGetRootElement(raw));
    if (startsWithDeclaration(bytes)) holder->declaration = addDeclarationNode(raw);
    Answer answer;
    answer.document_ = std::move(holder);
    return answer;
}

Node Answer::root() const {
    return Node(document_, xmlDocGetRootElement(document_->get()));
}

Node Answer::findTopLevel(std::u16string_view name) const {
    return Node(document_, reinterpret_cast<xmlNodePtr>(document_->get())).findChild(name);
}

std::string Answer::serialize() const {
    // The declaration is written once, by the serialiser, not also as a node.
    std::unique_ptr<xmlDoc, DocFree> copy(xmlCopyDoc(document_->get(), 1));
    if (!copy) throw std::bad_alloc();
    if (document_->declaration) {
        xmlNodePtr first = copy->children;
        if (first && first->type == XML_PI_NODE && xmlStrEqual(first->name, BAD_CAST "xml")) {
            xmlUnlinkNode(first);
            xmlFreeNode(first);
        }
    }
    return dump(copy.get());
}

} // namespace nomvex::xml
