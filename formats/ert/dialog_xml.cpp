#include "dialog_xml.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "cp1251.h"

namespace nomvex::ert {
namespace {

constexpr std::string_view kNamespace = "urn:nomvex:dialog-77";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

struct KindInfo {
    ControlKind kind;
    std::set<std::string_view> own; // attributes beyond the common ones
};

const std::map<std::string_view, KindInfo>& kinds() {
    static const std::map<std::string_view, KindInfo> table{
        {"Надпись", {ControlKind::Label, {"Тип", "Длина", "Точность"}}},
        {"Кнопка", {ControlKind::Button, {"Формула"}}},
        {"Поле",
         {ControlKind::Edit,
          {"Тип", "Длина", "Точность", "МаскаВвода", "Многострочное", "ПриИзменении"}}},
        {"Флажок", {ControlKind::CheckBox, {"Формула", "ПриИзменении"}}},
        {"ПолеСоСписком", {ControlKind::ComboBox, {"Формула", "ПриИзменении"}}},
        {"Список", {ControlKind::ListBox, {"Формула", "ПриИзменении"}}},
        {"ТаблицаЗначений", {ControlKind::ValueTable, {"Формула"}}},
        {"РамкаГруппы", {ControlKind::GroupFrame, {}}},
    };
    return table;
}

// The file's lines: libxml2 numbers an element by the line its start tag
// ends on, a person looks for the line it begins on.
struct SourceText {
    std::string name;
    std::vector<std::string> lines;

    int startLine(std::string_view element, int tagEnd) const {
        const std::string opening = "<" + std::string(element);
        for (int line = std::min<int>(tagEnd, static_cast<int>(lines.size())); line >= 1; --line)
            if (lines[line - 1].find(opening) != std::string::npos) return line;
        return tagEnd;
    }
};

SourceText readLines(const std::filesystem::path& path) {
    SourceText text{path.filename().string(), {}};
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        text.lines.push_back(line);
    return text;
}

class Element {
public:
    Element(xmlNode* node, const SourceText& source)
        : node_(node), source_(source), file_(source.name) {}

    int line() const { return source_.startLine(name(), static_cast<int>(xmlGetLineNo(node_))); }
    std::string_view name() const { return reinterpret_cast<const char*>(node_->name); }

    [[noreturn]] void fail(const std::string& what) const {
        throw SourceError(file_ + "(" + std::to_string(line()) + "): " + what);
    }

    void allowOnly(const std::set<std::string_view>& allowed) const {
        for (xmlAttr* a = node_->properties; a; a = a->next) {
            const std::string_view attribute = reinterpret_cast<const char*>(a->name);
            if (!allowed.contains(attribute))
                fail("<" + std::string(name()) + "> takes no attribute " + std::string(attribute));
        }
    }

    bool has(const char* attribute) const {
        return xmlHasProp(node_, reinterpret_cast<const xmlChar*>(attribute)) != nullptr;
    }

    std::string text(const char* attribute, const char* fallback = "") const {
        xmlChar* value = xmlGetProp(node_, reinterpret_cast<const xmlChar*>(attribute));
        if (!value) return fallback;
        std::string result(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return result;
    }

    std::string required(const char* attribute) const {
        if (!has(attribute)) fail("<" + std::string(name()) + "> needs " + attribute);
        return text(attribute);
    }

    int number(const char* attribute, int fallback, bool isRequired = false) const {
        if (!has(attribute)) {
            if (isRequired) required(attribute);
            return fallback;
        }
        const std::string value = text(attribute);
        int result = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), result);
        if (error != std::errc() || end != value.data() + value.size())
            fail(std::string(attribute) + "=\"" + value + "\" is not a whole number");
        return result;
    }

    bool flag(const char* attribute) const {
        const std::string value = text(attribute, "0");
        if (value != "0" && value != "1") fail(std::string(attribute) + " takes 1 or 0");
        return value == "1";
    }

private:
    xmlNode* node_;
    const SourceText& source_;
    const std::string& file_;
};

ValueType typeOf(const Element& e) {
    const std::string type = e.text("Тип");
    if (type.empty()) return ValueType::None;
    if (type == "Строка") return ValueType::String;
    if (type == "Число") return ValueType::Number;
    if (type == "Дата") return ValueType::Date;
    e.fail("Тип=\"" + type + "\" is not Строка, Число or Дата");
}

Control readControl(const Element& e, const KindInfo& info, const Dialog& dialog) {
    std::set<std::string_view> allowed{"Имя",  "Заголовок", "Слой",  "Лево",
                                       "Верх", "Ширина",    "Высота"};
    allowed.insert(info.own.begin(), info.own.end());
    e.allowOnly(allowed);
    Control c;
    c.kind = info.kind;
    c.sourceLine = e.line();
    c.name = e.text("Имя");
    c.caption = e.text("Заголовок");
    c.layer = e.text("Слой", dialog.layers.front().c_str());
    c.left = e.number("Лево", 0, true);
    c.top = e.number("Верх", 0, true);
    c.width = e.number("Ширина", 0, true);
    c.height = e.number("Высота", 0, true);
    c.type = typeOf(e);
    c.length = e.number("Длина", c.type == ValueType::Number ? 10 : 0);
    c.precision = e.number("Точность", 0);
    c.action = e.text("Формула");
    c.onChange = e.text("ПриИзменении");
    c.password = e.flag("МаскаВвода");
    c.multiLine = e.flag("Многострочное");
    if (c.kind == ControlKind::Edit && c.type == ValueType::None) e.fail("<Поле> needs Тип");
    return c;
}

} // namespace

Dialog readDialogXml(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path)) throw SourceError("cannot read " + path.string());
    const SourceText source = readLines(path);
    const std::string& file = source.name;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadFile(path.c_str(), nullptr,
                                                     XML_PARSE_NONET | XML_PARSE_NOBLANKS |
                                                         XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        std::string reason = error && error->message ? error->message : "unknown error";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        throw SourceError(file + "(" + std::to_string(error ? error->line : 0) +
                          "): not a readable XML file: " + reason);
    }
    xmlNode* rootNode = xmlDocGetRootElement(doc.get());
    const Element root(rootNode, source);
    if (root.name() != "Диалог" || !rootNode->ns ||
        reinterpret_cast<const char*>(rootNode->ns->href) != kNamespace)
        root.fail("the root is not <Диалог> of " + std::string(kNamespace));
    root.allowOnly({"Заголовок", "Ширина", "Высота", "Шрифт", "ВысотаШрифта", "НаборСимволов"});
    Dialog dialog;
    dialog.sourceLine = root.line();
    dialog.caption = root.text("Заголовок");
    dialog.width = root.number("Ширина", 0, true);
    dialog.height = root.number("Высота", 0, true);
    dialog.fontFace = root.text("Шрифт", dialog.fontFace.c_str());
    dialog.fontHeight = root.number("ВысотаШрифта", dialog.fontHeight);
    dialog.charset = root.number("НаборСимволов", dialog.charset);

    for (xmlNode* node = rootNode->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const Element e(node, source);
        if (node->children) {
            for (xmlNode* inner = node->children; inner; inner = inner->next)
                if (inner->type == XML_ELEMENT_NODE)
                    e.fail("<" + std::string(e.name()) + "> holds no elements");
        }
        if (e.name() == "Слой") {
            if (!dialog.controls.empty()) e.fail("layers come before the controls");
            e.allowOnly({"Имя"});
            dialog.layers.push_back(e.required("Имя"));
            continue;
        }
        const auto kind = kinds().find(e.name());
        if (kind == kinds().end()) e.fail("<" + std::string(e.name()) + "> is not a control kind");
        if (dialog.layers.empty()) e.fail("the dialog describes no layer before its controls");
        dialog.controls.push_back(readControl(e, kind->second, dialog));
    }
    if (dialog.layers.empty()) root.fail("the dialog describes no layer");
    return dialog;
}

} // namespace nomvex::ert
