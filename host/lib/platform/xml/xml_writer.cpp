#include "platform/xml/xml_writer.h"

#include <libxml/tree.h>

#include "bsl/stdlib/args.h"
#include "platform/xml/method_error.h"

namespace bsl::xml {
namespace {

const xmlChar* x(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Text keeps quotes as they are; only what XML cannot hold is escaped.
std::string escapedText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Attribute values are written in double quotes; line breaks and tabs as
// references, so a reader gets them back instead of blanks.
std::string escapedAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void requireName(const Str& name, std::string_view method) {
    std::string n = toUtf8(name);
    if (n.empty() || xmlValidateQName(x(n), 0) != 0)
        methodFailed(method, u("Недопустимое имя XML: '") + name + u("'"));
}

WriteSettingsObject settingsArg(Args a, size_t i, std::string_view method) {
    WriteSettingsObject s;
    if (!given(a, i)) return s;
    if (a[i].isObject()) {
        if (auto* p = dynamic_cast<WriteSettingsObject*>(a[i].asObject().get())) {
            s.encoding = p->encoding;
            s.version = p->version;
            s.indent = p->indent;
            s.indentAttributes = p->indentAttributes;
            return s;
        }
        badArgument(i);
    }
    s.encoding = strArg(a, i);
    if (s.encoding.empty()) s.encoding = U"UTF-8";
    if (!knownEncoding(toUtf8(s.encoding)))
        methodFailed(method, u("Неизвестная кодировка: ") + s.encoding);
    return s;
}

} // namespace

const ClassInfo& WriteSettingsObject::cls() {
    static ClassInfo c("ПараметрыЗаписиXML", "XMLWriterSettings");
    static bool described = [] {
        c.property<WriteSettingsObject>("Кодировка", "Encoding",
                                        [](WriteSettingsObject& o) { return str(o.encoding); })
            .property<WriteSettingsObject>("Версия", "Version",
                                           [](WriteSettingsObject& o) { return str(o.version); })
            .property<WriteSettingsObject>(
                "Отступ", "Indent", [](WriteSettingsObject& o) { return Value::boolean(o.indent); })
            .property<WriteSettingsObject>(
                "ОтступАтрибутов", "IndentAttributes",
                [](WriteSettingsObject& o) { return Value::boolean(o.indentAttributes); });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& XmlWriterObject::cls() {
    static ClassInfo c("ЗаписьXML", "XMLWriter");
    static bool described = [] {
        using W = XmlWriterObject;
        c.procedure<W>("ОткрытьФайл", "OpenFile", 1, 3,
                       [](W& w, Interpreter&, Args a) { w.openFile(a); })
            .procedure<W>("УстановитьСтроку", "SetString", 0, 1,
                          [](W& w, Interpreter&, Args a) { w.openString(a); })
            .function<W>("Закрыть", "Close", 0, 0,
                         [](W& w, Interpreter&, Args) { return str(w.close()); })
            .procedure<W>("ЗаписатьОбъявлениеXML", "WriteXMLDeclaration", 0, 0,
                          [](W& w, Interpreter&, Args) { w.writeDeclaration(); })
            .procedure<W>(
                "ЗаписатьНачалоЭлемента", "WriteStartElement", 1, 2,
                [](W& w, Interpreter&, Args a) { w.startElement(strArg(a, 0), strArg(a, 1)); })
            .procedure<W>("ЗаписатьАтрибут", "WriteAttribute", 2, 3,
                          [](W& w, Interpreter&, Args a) { w.writeAttribute(a); })
            .procedure<W>("ЗаписатьСоответствиеПространстваИмен", "WriteNamespaceMapping", 2, 2,
                          [](W& w, Interpreter&, Args a) {
                              w.writeNamespaceMapping(strArg(a, 0), strArg(a, 1));
                          })
            .procedure<W>("ЗаписатьКонецЭлемента", "WriteEndElement", 0, 0,
                          [](W& w, Interpreter&, Args) { w.endElement(); })
            .procedure<W>("ЗаписатьТекст", "WriteText", 1, 1,
                          [](W& w, Interpreter&, Args a) { w.writeText(strArg(a, 0)); })
            .procedure<W>("ЗаписатьКомментарий", "WriteComment", 1, 1,
                          [](W& w, Interpreter&, Args a) { w.writeComment(strArg(a, 0)); })
            .procedure<W>("ЗаписатьСекциюCDATA", "WriteCDATASection", 1, 1,
                          [](W& w, Interpreter&, Args a) { w.writeCData(strArg(a, 0)); })
            .procedure<W>("ЗаписатьБезОбработки", "WriteRaw", 1, 1,
                          [](W& w, Interpreter&, Args a) { w.writeRaw(strArg(a, 0)); })
            .property<W>("Параметры", "Settings", [](W& w) {
                auto s = std::make_shared<WriteSettingsObject>(w.settings_);
                return Value::object(s);
            });
        return true;
    }();
    (void)described;
    return c;
}

XmlWriterObject::~XmlWriterObject() {
    if (target_ != Target::File) return;
    try {
        finishFile("Закрыть");
    } catch (const ScriptError&) {
        // Nobody is left to hear it: the script dropped the writer unclosed.
    }
}

void XmlWriterObject::begin(Target target, const WriteSettingsObject& settings,
                            std::unique_ptr<DocumentOutput> output) {
    writer_.reset();
    output_ = std::move(output);
    xmlOutputBuffer* out = output_->makeLibxmlOutput();
    if (!out) raiseOutOfMemory();
    writer_.reset(xmlNewTextWriter(out));
    if (!writer_) {
        xmlOutputBufferClose(out);
        raiseOutOfMemory();
    }
    settings_.encoding = settings.encoding;
    settings_.version = settings.version;
    settings_.indent = settings.indent;
    settings_.indentAttributes = settings.indentAttributes;
    if (settings_.indent) {
        xmlTextWriterSetIndent(writer_.get(), 1);
        xmlTextWriterSetIndentString(writer_.get(), reinterpret_cast<const xmlChar*>("\t"));
    }
    target_ = target;
    wroteAnything_ = false;
    scopes_.clear();
}

void XmlWriterObject::openFile(Args a) {
    if (target_ == Target::File) finishFile("ОткрытьФайл");
    WriteSettingsObject settings = settingsArg(a, 1, "ОткрытьФайл");
    std::string path = toUtf8(strArg(a, 0));
    FileOutput::File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        methodFailed("ОткрытьФайл",
                     u("Ошибка открытия файла '") + strArg(a, 0) + u("' для записи"));
    const bool signature = !given(a, 2) || toBoolean(a[2]);
    begin(Target::File, settings,
          std::make_unique<FileOutput>(std::move(file), toUtf8(settings.encoding), signature));
    path_ = std::move(path);
}

void XmlWriterObject::openString(Args a) {
    if (target_ == Target::File) finishFile("УстановитьСтроку");
    begin(Target::String, settingsArg(a, 0, "УстановитьСтроку"), std::make_unique<StringOutput>());
}

xmlTextWriter& XmlWriterObject::writer(std::string_view method) {
    if (target_ == Target::None || !writer_) methodFailed(method, "Запись XML не открыта");
    return *writer_;
}

void XmlWriterObject::check(int rc, std::string_view method) {
    if (rc < 0) methodFailed(method, "Ошибка записи XML");
    wroteAnything_ = true;
}

void XmlWriterObject::writeDeclaration() {
    xmlTextWriter& w = writer("ЗаписатьОбъявлениеXML");
    if (wroteAnything_)
        methodFailed("ЗаписатьОбъявлениеXML",
                     "Объявление XML может быть записано только в начале документа");
    std::string decl = "<?xml version=\"" + toUtf8(settings_.version) + "\" encoding=\"" +
                       toUtf8(settings_.encoding) + "\"?>";
    if (settings_.indent) decl += "\n";
    check(xmlTextWriterWriteRaw(&w, x(decl)), "ЗаписатьОбъявлениеXML");
}

const std::string* XmlWriterObject::prefixOf(const std::string& uri) const {
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope)
        for (const auto& [prefix, bound] : *scope)
            if (bound == uri) return &prefix;
    return nullptr;
}

void XmlWriterObject::startElement(const Str& name, const Str& namespaceUri) {
    xmlTextWriter& w = writer("ЗаписатьНачалоЭлемента");
    requireName(name, "ЗаписатьНачалоЭлемента");
    std::string uri = toUtf8(namespaceUri);
    std::string qname = toUtf8(name);
    bool declareDefault = false;
    if (!uri.empty()) {
        if (const std::string* prefix = prefixOf(uri)) {
            if (!prefix->empty()) qname = *prefix + ":" + qname;
        } else {
            declareDefault = true;
        }
    }
    check(xmlTextWriterStartElement(&w, x(qname)), "ЗаписатьНачалоЭлемента");
    scopes_.emplace_back();
    if (declareDefault) {
        writeAttributeText(x("xmlns"), uri, "ЗаписатьНачалоЭлемента");
        scopes_.back().emplace_back("", uri);
    }
}

void XmlWriterObject::writeNamespaceMapping(const Str& prefix, const Str& uri) {
    writer("ЗаписатьСоответствиеПространстваИмен");
    if (scopes_.empty())
        methodFailed("ЗаписатьСоответствиеПространстваИмен", "Нет открытого элемента");
    std::string p = toUtf8(prefix);
    if (!p.empty()) requireName(prefix, "ЗаписатьСоответствиеПространстваИмен");
    std::string attribute = p.empty() ? "xmlns" : "xmlns:" + p;
    writeAttributeText(x(attribute), toUtf8(uri), "ЗаписатьСоответствиеПространстваИмен");
    scopes_.back().emplace_back(p, toUtf8(uri));
}

void XmlWriterObject::writeAttribute(Args a) {
    writer("ЗаписатьАтрибут");
    // (name, value) or (name, namespace, value)
    Str name = strArg(a, 0);
    requireName(name, "ЗаписатьАтрибут");
    std::string qname = toUtf8(name);
    Str value = strArg(a, a.size() == 3 ? 2 : 1);
    if (a.size() == 3) {
        std::string uri = toUtf8(strArg(a, 1));
        if (!uri.empty()) {
            const std::string* prefix = prefixOf(uri);
            if (!prefix || prefix->empty())
                methodFailed("ЗаписатьАтрибут",
                             u("Не найден префикс пространства имен '") + strArg(a, 1) + u("'"));
            qname = *prefix + ":" + qname;
        }
    }
    if (scopes_.empty()) methodFailed("ЗаписатьАтрибут", "Нет открытого элемента");
    writeAttributeText(x(qname), toUtf8(value), "ЗаписатьАтрибут");
}

void XmlWriterObject::endElement() {
    xmlTextWriter& w = writer("ЗаписатьКонецЭлемента");
    if (scopes_.empty()) methodFailed("ЗаписатьКонецЭлемента", "Нет открытого элемента");
    check(xmlTextWriterEndElement(&w), "ЗаписатьКонецЭлемента");
    scopes_.pop_back();
}

void XmlWriterObject::writeAttributeText(const xmlChar* name, const std::string& value,
                                         std::string_view method) {
    // libxml2 would write non-ASCII characters of a value as references: the
    // value is escaped here and written as it is.
    check(xmlTextWriterStartAttribute(writer_.get(), name), method);
    check(xmlTextWriterWriteRaw(writer_.get(), x(escapedAttribute(value))), method);
    check(xmlTextWriterEndAttribute(writer_.get()), method);
}

void XmlWriterObject::writeText(const Str& text) {
    check(xmlTextWriterWriteRaw(&writer("ЗаписатьТекст"), x(escapedText(toUtf8(text)))),
          "ЗаписатьТекст");
}

void XmlWriterObject::writeComment(const Str& text) {
    check(xmlTextWriterWriteComment(&writer("ЗаписатьКомментарий"), x(toUtf8(text))),
          "ЗаписатьКомментарий");
}

void XmlWriterObject::writeCData(const Str& text) {
    std::string t = toUtf8(text);
    if (t.find("]]>") != std::string::npos)
        methodFailed("ЗаписатьСекциюCDATA", "Секция CDATA не может содержать ']]>'");
    check(xmlTextWriterWriteCDATA(&writer("ЗаписатьСекциюCDATA"), x(t)), "ЗаписатьСекциюCDATA");
}

void XmlWriterObject::writeRaw(const Str& text) {
    check(xmlTextWriterWriteRaw(&writer("ЗаписатьБезОбработки"), x(toUtf8(text))),
          "ЗаписатьБезОбработки");
}

void XmlWriterObject::finishDocument(std::string_view method) {
    // Elements left open are ended: the document is finished here.
    while (!scopes_.empty()) {
        check(xmlTextWriterEndElement(writer_.get()), method);
        scopes_.pop_back();
    }
    check(xmlTextWriterFlush(writer_.get()), method);
    writer_.reset();
}

void XmlWriterObject::finishFile(std::string_view method) {
    Target was = target_;
    target_ = Target::None;
    if (was != Target::File || !output_) return;
    finishDocument(method);
    std::unique_ptr<DocumentOutput> output = std::move(output_);
    switch (static_cast<FileOutput&>(*output).finish()) {
    case FileOutput::Outcome::Written:
        return;
    case FileOutput::Outcome::Unmappable:
        methodFailed(method, u("Текст не может быть записан в кодировке ") + settings_.encoding);
    case FileOutput::Outcome::WriteFailed:
        methodFailed(method, u("Ошибка записи файла '") + fromUtf8(path_) + u("'"));
    }
}

Str XmlWriterObject::close() {
    if (target_ == Target::File) {
        finishFile("Закрыть");
        return Str();
    }
    if (target_ != Target::String) return Str();
    target_ = Target::None;
    finishDocument("Закрыть");
    std::unique_ptr<DocumentOutput> output = std::move(output_);
    // The string keeps Unicode text: the encoding only names it in the declaration.
    return fromUtf8(static_cast<StringOutput&>(*output).text());
}

void registerXmlWriter(Interpreter& in) {
    in.globals().addType(XmlWriterObject::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<XmlWriterObject>());
    });
    in.globals().addType(WriteSettingsObject::cls().type(), [](Interpreter&, Args a) {
        auto s = std::make_shared<WriteSettingsObject>();
        if (given(a, 0)) s->encoding = strArg(a, 0);
        if (given(a, 1)) s->version = strArg(a, 1);
        if (given(a, 2)) s->indent = toBoolean(a[2]);
        if (given(a, 3)) s->indentAttributes = toBoolean(a[3]);
        return Value::object(s);
    });
}

} // namespace bsl::xml
