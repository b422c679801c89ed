#include "platform/xml/xml_reader.h"

#include <fstream>
#include <iterator>

#include "bsl/stdlib/args.h"
#include "platform/xml/method_error.h"

namespace bsl::xml {
namespace {

Str text(const xmlChar* s) {
    return s ? fromUtf8(reinterpret_cast<const char*>(s)) : Str();
}

// No network, no external entities or DTDs loaded: only the bytes given are read.
constexpr int kParseOptions = XML_PARSE_NONET;

std::string trimmedMessage(const char* message) {
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' '))
        m.pop_back();
    return m;
}

} // namespace

const ClassInfo& XmlReaderObject::cls() {
    static ClassInfo c("ЧтениеXML", "XMLReader");
    static bool described = [] {
        using R = XmlReaderObject;
        c.procedure<R>("ОткрытьФайл", "OpenFile", 1, 1,
                       [](R& r, Interpreter&, Args a) { r.openFile(strArg(a, 0)); })
            .procedure<R>("УстановитьСтроку", "SetString", 1, 1,
                          [](R& r, Interpreter&, Args a) { r.openString(strArg(a, 0)); })
            .procedure<R>("Закрыть", "Close", 0, 0, [](R& r, Interpreter&, Args) { r.close(); })
            .function<R>("Прочитать", "Read", 0, 0,
                         [](R& r, Interpreter&, Args) { return Value::boolean(r.read()); })
            .procedure<R>("Пропустить", "Skip", 0, 0, [](R& r, Interpreter&, Args) { r.skip(); })
            .function<R>("ЗначениеАтрибута", "GetAttribute", 1, 2,
                         [](R& r, Interpreter&, Args a) { return r.attributeValue(a); })
            .function<R>("КоличествоАтрибутов", "AttributeCount", 0, 0,
                         [](R& r, Interpreter&, Args) {
                             return num(static_cast<int64_t>(r.node_.attributes.size()));
                         })
            .function<R>("ИмяАтрибута", "AttributeName", 1, 1,
                         [](R& r, Interpreter&, Args a) {
                             return str(r.attributeAt(a, "ИмяАтрибута").name);
                         })
            .function<R>("ЛокальноеИмяАтрибута", "AttributeLocalName", 1, 1,
                         [](R& r, Interpreter&, Args a) {
                             return str(r.attributeAt(a, "ЛокальноеИмяАтрибута").localName);
                         })
            .function<R>("URIПространстваИменАтрибута", "AttributeNamespaceURI", 1, 1,
                         [](R& r, Interpreter&, Args a) {
                             return str(
                                 r.attributeAt(a, "URIПространстваИменАтрибута").namespaceUri);
                         })
            .property<R>("ТипУзла", "NodeType", [](R& r) { return nodeTypeValue(r.node_.type); })
            .property<R>("Имя", "Name", [](R& r) { return str(r.node_.name); })
            .property<R>("ЛокальноеИмя", "LocalName", [](R& r) { return str(r.node_.localName); })
            .property<R>("Префикс", "Prefix", [](R& r) { return str(r.node_.prefix); })
            .property<R>("URIПространстваИмен", "NamespaceURI",
                         [](R& r) { return str(r.node_.namespaceUri); })
            .property<R>("Значение", "Value", [](R& r) { return str(r.node_.value); })
            .property<R>("ИмеетЗначение", "HasValue",
                         [](R& r) { return Value::boolean(r.node_.hasValue); })
            .property<R>("ИмеетИмя", "HasName",
                         [](R& r) { return Value::boolean(!r.node_.name.empty()); })
            .property<R>(
                "ИгнорироватьПробелы", "IgnoreWhitespace",
                [](R& r) { return Value::boolean(r.ignoreWhitespace_); },
                [](R& r, const Value& v) { r.ignoreWhitespace_ = toBoolean(v); });
        return true;
    }();
    (void)described;
    return c;
}

void XmlReaderObject::collectError(void* self, xmlErrorPtr error) {
    auto* r = static_cast<XmlReaderObject*>(self);
    if (!error || error->level < XML_ERR_ERROR) return;
    // The first fatal error is the one the document stopped at; an earlier
    // recoverable one is kept only until a fatal one comes.
    bool fatal = error->level == XML_ERR_FATAL;
    if (r->error_.set && (r->error_.fatal || !fatal)) return;
    r->error_ = ParseError{true, fatal, error->line, error->int2, trimmedMessage(error->message)};
}

void XmlReaderObject::start(std::string bytes, const char* url, const char* encoding,
                            int extraOptions) {
    close();
    bytes_ = std::move(bytes);
    url_ = url ? url : "";
    encoding_ = encoding ? encoding : "";
    options_ = kParseOptions | extraOptions;
    reader_.reset(xmlReaderForMemory(bytes_.data(), static_cast<int>(bytes_.size()), url, encoding,
                                     kParseOptions | extraOptions));
    if (!reader_) raiseOutOfMemory();
    xmlTextReaderSetStructuredErrorHandler(reader_.get(), &XmlReaderObject::collectError, this);
    opened_ = true;
}

void XmlReaderObject::openFile(const Str& path) {
    std::string p = toUtf8(path);
    std::ifstream in(p, std::ios::binary);
    if (!in) methodFailed("ОткрытьФайл", u("Файл не обнаружен '") + path + u("'"));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) methodFailed("ОткрытьФайл", u("Ошибка чтения файла '") + path + u("'"));
    // The encoding comes from the file's signature or declaration.
    start(std::move(bytes), p.c_str(), nullptr, 0);
}

void XmlReaderObject::openString(const Str& text) {
    // A string is Unicode text already: its declaration's encoding says nothing.
    start(toUtf8(text), nullptr, "UTF-8", XML_PARSE_IGNORE_ENC);
}

void XmlReaderObject::close() {
    reader_.reset();
    bytes_.clear();
    opened_ = false;
    ended_ = false;
    error_ = ParseError{};
    node_ = Node{};
    pendingEnd_ = false;
}

void XmlReaderObject::collectParserError(void* parserContext, xmlErrorPtr error) {
    auto* ctxt = static_cast<xmlParserCtxt*>(parserContext);
    auto* found = static_cast<ParseError*>(ctxt->_private);
    if (!error || error->level != XML_ERR_FATAL || found->set) return;
    *found = ParseError{true, true, error->line, error->int2, trimmedMessage(error->message)};
}

XmlReaderObject::ParseError XmlReaderObject::wholeDocumentError() const {
    struct ContextFree {
        void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
    };
    ParseError found;
    std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return found;
    ctxt->_private = &found;
    ctxt->sax->serror = &XmlReaderObject::collectParserError;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlCtxtReadMemory(ctxt.get(), bytes_.data(), static_cast<int>(bytes_.size()),
                          url_.empty() ? nullptr : url_.c_str(),
                          encoding_.empty() ? nullptr : encoding_.c_str(), options_),
        &xmlFreeDoc);
    return found;
}

void XmlReaderObject::failParse() {
    // The streaming reader feeds the parser in chunks and names some faults by
    // where the chunk ended ("Extra content" for an unclosed element); the
    // same bytes parsed whole give the parser's own first fatal error.
    ParseError whole = wholeDocumentError();
    if (whole.set) error_ = whole;
    ended_ = true;
    node_ = Node{};
    pendingEnd_ = false;
    std::string where =
        "[" + std::to_string(error_.line) + "," + std::to_string(error_.column) + "]";
    std::string kind = error_.fatal || !error_.set ? "Фатальная ошибка" : "Ошибка";
    std::string message = error_.set ? error_.message : "Неизвестная ошибка";
    methodFailed("Прочитать", "Ошибка разбора XML:  - " + where + "\n" + kind + ": \n" + message);
}

void XmlReaderObject::takeNode(int libxmlType) {
    xmlTextReader* r = reader_.get();
    Node n;
    switch (libxmlType) {
    case XML_READER_TYPE_ELEMENT:
        n.type = NodeType::StartElement;
        break;
    case XML_READER_TYPE_END_ELEMENT:
        n.type = NodeType::EndElement;
        break;
    case XML_READER_TYPE_CDATA:
        n.type = NodeType::CDataSection;
        break;
    case XML_READER_TYPE_COMMENT:
        n.type = NodeType::Comment;
        break;
    case XML_READER_TYPE_PROCESSING_INSTRUCTION:
        n.type = NodeType::ProcessingInstruction;
        break;
    case XML_READER_TYPE_DOCUMENT_TYPE:
        n.type = NodeType::DocumentTypeDefinition;
        break;
    case XML_READER_TYPE_ENTITY_REFERENCE:
        n.type = NodeType::EntityReference;
        break;
    default: // text and whitespace
        n.type = NodeType::Text;
        break;
    }
    bool named = n.type == NodeType::StartElement || n.type == NodeType::EndElement ||
                 n.type == NodeType::ProcessingInstruction ||
                 n.type == NodeType::DocumentTypeDefinition || n.type == NodeType::EntityReference;
    if (named) {
        n.name = text(xmlTextReaderConstName(r));
        n.localName = text(xmlTextReaderConstLocalName(r));
        n.prefix = text(xmlTextReaderConstPrefix(r));
        n.namespaceUri = text(xmlTextReaderConstNamespaceUri(r));
    }
    if (xmlTextReaderHasValue(r) == 1) {
        n.hasValue = true;
        n.value = text(xmlTextReaderConstValue(r));
    }
    if (n.type == NodeType::StartElement) {
        if (xmlTextReaderMoveToFirstAttribute(r) == 1) {
            do {
                n.attributes.push_back(Attribute{
                    text(xmlTextReaderConstName(r)), text(xmlTextReaderConstLocalName(r)),
                    text(xmlTextReaderConstPrefix(r)), text(xmlTextReaderConstNamespaceUri(r)),
                    text(xmlTextReaderConstValue(r))});
            } while (xmlTextReaderMoveToNextAttribute(r) == 1);
            xmlTextReaderMoveToElement(r);
        }
        pendingEnd_ = xmlTextReaderIsEmptyElement(r) == 1;
    }
    node_ = std::move(n);
}

bool XmlReaderObject::read() {
    if (!opened_) methodFailed("Прочитать", "Источник данных XML не задан");
    if (pendingEnd_) {
        // <a/> reads as <a></a>: the end carries the element's names
        pendingEnd_ = false;
        node_.type = NodeType::EndElement;
        node_.attributes.clear();
        node_.value.clear();
        node_.hasValue = false;
        return true;
    }
    if (ended_) {
        if (error_.set && error_.fatal) failParse();
        return false;
    }
    for (;;) {
        int rc = xmlTextReaderRead(reader_.get());
        if (rc < 0 || (rc == 0 && error_.set && error_.fatal)) failParse();
        if (rc == 0) {
            ended_ = true;
            node_ = Node{};
            return false;
        }
        int type = xmlTextReaderNodeType(reader_.get());
        bool whitespace =
            type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
        if (type == XML_READER_TYPE_XML_DECLARATION || type == XML_READER_TYPE_END_ENTITY ||
            (whitespace && ignoreWhitespace_))
            continue;
        takeNode(type);
        return true;
    }
}

void XmlReaderObject::skip() {
    if (!opened_) methodFailed("Пропустить", "Источник данных XML не задан");
    if (node_.type != NodeType::StartElement) return;
    // Left on the skipped element's end, as if the script had read up to it.
    int depth = 1;
    while (depth > 0 && read()) {
        if (node_.type == NodeType::StartElement) ++depth;
        if (node_.type == NodeType::EndElement) --depth;
    }
}

Value XmlReaderObject::attributeValue(Args a) {
    if (a[0].isNumber()) return str(attributeAt(a, "ЗначениеАтрибута").value);
    Str name = strArg(a, 0);
    if (a.size() > 1 && given(a, 1)) {
        Str uri = strArg(a, 1);
        for (const Attribute& at : node_.attributes)
            if (at.localName == name && at.namespaceUri == uri) return str(at.value);
        return Value();
    }
    for (const Attribute& at : node_.attributes)
        if (at.name == name) return str(at.value);
    return Value();
}

const XmlReaderObject::Attribute& XmlReaderObject::attributeAt(Args a, std::string_view method) {
    int64_t i = intArg(a, 0);
    if (i < 0 || static_cast<size_t>(i) >= node_.attributes.size())
        methodFailed(method, "Индекс находится за границами диапазона");
    return node_.attributes[static_cast<size_t>(i)];
}

void registerXmlReader(Interpreter& in) {
    in.globals().addType(XmlReaderObject::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<XmlReaderObject>());
    });
}

} // namespace bsl::xml
