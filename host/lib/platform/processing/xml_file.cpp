#include "platform/processing/xml_file.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include <libxml/parser.h>

namespace bsl::processing {

namespace {

struct ParserFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

std::string chars(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string trimmed(std::string s) {
    const auto* blanks = " \t\r\n";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

XmlFile::XmlFile(std::filesystem::path path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw ProcessingError(path_, 0, "файл не открывается для чтения");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ProcessingError(path_, 0, "ошибка чтения файла");
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw ProcessingError(path_, 0, "файл слишком велик");
    std::unique_ptr<xmlParserCtxt, ParserFree> context(xmlNewParserCtxt());
    if (!context) throw std::bad_alloc();
    // No DTD, no network, no entity expansion: a source file is plain data.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    doc_.reset(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                 nullptr, nullptr, options));
    if (!doc_ || !context->wellFormed || !root()) {
        const xmlError* e = xmlCtxtGetLastError(context.get());
        std::string message = e && e->message ? trimmed(e->message) : "документ пуст";
        throw ProcessingError(path_, e ? e->line : 0, "ошибка разбора XML: " + message);
    }
}

void XmlFile::fail(const xmlNode* at, const std::string& reason) const {
    throw ProcessingError(path_, at ? lineOf(at) : 0, reason);
}

int XmlFile::lineOf(const xmlNode* node) const {
    return static_cast<int>(xmlGetLineNo(node));
}

std::string_view XmlFile::ns(const xmlNode* e) {
    if (!e->ns || !e->ns->href) return {};
    return reinterpret_cast<const char*>(e->ns->href);
}

std::string_view XmlFile::name(const xmlNode* e) {
    return reinterpret_cast<const char*>(e->name);
}

bool XmlFile::is(const xmlNode* e, std::string_view nsUri, std::string_view localName) {
    return e && e->type == XML_ELEMENT_NODE && ns(e) == nsUri && name(e) == localName;
}

std::vector<xmlNodePtr> XmlFile::children(const xmlNode* e) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = e->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}

xmlNodePtr XmlFile::optionalChild(const xmlNode* e, std::string_view nsUri,
                                  std::string_view localName) const {
    xmlNodePtr found = nullptr;
    for (xmlNodePtr c : children(e)) {
        if (!is(c, nsUri, localName)) continue;
        if (found) fail(c, "элемент " + std::string(localName) + " повторяется");
        found = c;
    }
    return found;
}

xmlNodePtr XmlFile::child(const xmlNode* e, std::string_view nsUri,
                          std::string_view localName) const {
    xmlNodePtr c = optionalChild(e, nsUri, localName);
    if (!c)
        fail(e, "в элементе " + std::string(name(e)) + " нет элемента " + std::string(localName));
    return c;
}

std::string XmlFile::text(const xmlNode* e) {
    xmlChar* content = xmlNodeGetContent(e);
    std::string out = chars(content);
    xmlFree(content);
    return out;
}

std::string XmlFile::attribute(const xmlNode* e, std::string_view attrName, bool* present) {
    xmlChar* value =
        xmlGetNoNsProp(e, reinterpret_cast<const xmlChar*>(std::string(attrName).c_str()));
    if (present) *present = value != nullptr;
    std::string out = chars(value);
    xmlFree(value);
    return out;
}

std::string XmlFile::requiredAttribute(const xmlNode* e, std::string_view attrName) const {
    bool present = false;
    std::string value = attribute(e, attrName, &present);
    if (!present)
        fail(e, "у элемента " + std::string(name(e)) + " нет атрибута " + std::string(attrName));
    return value;
}

std::pair<std::string, std::string> XmlFile::resolveQName(const xmlNode* e,
                                                          const std::string& qname) const {
    const auto colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    xmlNsPtr found =
        xmlSearchNs(e->doc, const_cast<xmlNode*>(e),
                    prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!found) {
        if (prefix.empty()) return {std::string(), local};
        fail(e, "префикс пространства имен не объявлен: " + qname);
    }
    return {chars(found->href), local};
}

bool XmlFile::boolean(const xmlNode* e) const {
    const std::string t = trimmed(text(e));
    if (t == "true") return true;
    if (t == "false") return false;
    fail(e, "значение " + std::string(name(e)) + " не true и не false: \"" + t + "\"");
}

int XmlFile::integer(const xmlNode* e) const {
    const std::string t = trimmed(text(e));
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        fail(e, "значение " + std::string(name(e)) + " не целое число: \"" + t + "\"");
    return value;
}

std::string localString(const XmlFile& file, const xmlNode* e) {
    std::string first;
    bool haveFirst = false;
    for (xmlNodePtr item : XmlFile::children(e)) {
        if (!XmlFile::is(item, kCoreNs, "item"))
            file.fail(item, "в многоязычной строке " + std::string(XmlFile::name(e)) +
                                " неизвестный элемент " + std::string(XmlFile::name(item)));
        xmlNodePtr lang = file.optionalChild(item, kCoreNs, "lang");
        xmlNodePtr content = file.optionalChild(item, kCoreNs, "content");
        std::string text = content ? XmlFile::text(content) : std::string();
        if (lang && XmlFile::text(lang) == "ru") return text;
        if (!haveFirst) first = text, haveFirst = true;
    }
    return first;
}

} // namespace bsl::processing
