#include <array>
#include <charconv>
#include <algorithm>

#include "platform/processing/module_text.h"
#include "platform/processing/names.h"
#include "platform/processing/report.h"
#include "platform/processing/xml_file.h"

namespace bsl::processing {

namespace {

namespace fs = std::filesystem;

// What each control kind of the dialog has: whether it is an attribute (and
// so needs a name), which attributes of its element it takes beyond the
// common ones.
struct ControlRule {
    std::string_view kind;
    bool attribute;                              // its name is a form attribute
    std::initializer_list<std::string_view> own; // its own XML attributes
};

const std::array<ControlRule, 8> kControls{{
    // A label with a type shows an attribute of its own (the status line).
    {"Надпись", false, {"Тип", "Длина", "Точность"}},
    {"Кнопка", false, {"Формула"}},
    {"Поле", true, {"Тип", "Длина", "Точность", "МаскаВвода", "Многострочное", "ПриИзменении"}},
    {"Флажок", true, {"Формула", "ПриИзменении"}},
    {"ПолеСоСписком", true, {"Формула", "ПриИзменении"}},
    {"Список", true, {"Формула", "ПриИзменении"}},
    {"ТаблицаЗначений", true, {"Формула"}},
    {"РамкаГруппы", false, {}},
}};

const std::array<std::string_view, 7> kCommon{"Имя",  "Заголовок", "Слой",  "Лево",
                                              "Верх", "Ширина",    "Высота"};

const ControlRule* ruleOf(std::string_view kind) {
    for (const auto& r : kControls)
        if (r.kind == kind) return &r;
    return nullptr;
}

int wholeNumber(const XmlFile& file, const xmlNode* at, std::string_view attr, bool negativeOk) {
    bool present = false;
    std::string text = XmlFile::attribute(at, attr, &present);
    if (!present) file.fail(at, "нет атрибута \"" + std::string(attr) + "\"");
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        (!negativeOk && value < 0))
        file.fail(at, "\"" + std::string(attr) + "\": не число: \"" + text + "\"");
    return value;
}

int optionalNumber(const XmlFile& file, const xmlNode* at, std::string_view attr, int otherwise) {
    bool present = false;
    XmlFile::attribute(at, attr, &present);
    return present ? wholeNumber(file, at, attr, false) : otherwise;
}

bool flag(const XmlFile& file, const xmlNode* at, std::string_view attr) {
    bool present = false;
    std::string text = XmlFile::attribute(at, attr, &present);
    if (!present) return false;
    if (text != "1" && text != "0")
        file.fail(at, "\"" + std::string(attr) + "\": 1 или 0, а не \"" + text + "\"");
    return text == "1";
}

// The attribute a control edits: its type as the forms layer knows types.
TypeDescription controlType(const XmlFile& file, const xmlNode* e, std::string_view kind) {
    TypeDescription t;
    if (kind == "Флажок") {
        t.types = {"xs:decimal"};
        t.digits = 1;
    } else if (kind == "ПолеСоСписком" || kind == "Список") {
        t.types = {"v8:ValueListType"};
    } else if (kind == "ТаблицаЗначений") {
        t.types = {"v8:ValueTable"};
    } else {
        std::string type = XmlFile::attribute(e, "Тип");
        if (type == "Строка") {
            t.types = {"xs:string"};
            t.stringLength = optionalNumber(file, e, "Длина", 0);
            // The platform gives a limited string back padded to its length.
            t.fixedLength = t.stringLength > 0;
        } else if (type == "Число") {
            t.types = {"xs:decimal"};
            t.digits = optionalNumber(file, e, "Длина", 10);
            t.fractionDigits = optionalNumber(file, e, "Точность", 0);
            if (t.digits < 1 || t.digits > 38 || t.fractionDigits > t.digits)
                file.fail(e, "неверные длина и точность числа");
        } else if (type == "Дата") {
            t.types = {"xs:dateTime"};
            t.dateFractions = "Date";
        } else {
            file.fail(e, "тип поля: Строка, Число или Дата, а не \"" + type + "\"");
        }
    }
    return t;
}

FormElement readControl(const XmlFile& file, const xmlNode* e, const Form& dialog,
                        UniqueNames& names, Form& out) {
    std::string kind(XmlFile::name(e));
    const ControlRule* rule = XmlFile::ns(e) == kDialogNs ? ruleOf(kind) : nullptr;
    if (!rule) file.fail(e, "неизвестный элемент диалога \"" + kind + "\"");
    if (!XmlFile::children(e).empty()) file.fail(e, "у элемента диалога нет вложенных элементов");
    for (const xmlAttr* a = e->properties; a; a = a->next) {
        std::string_view name = reinterpret_cast<const char*>(a->name);
        bool known = std::find(kCommon.begin(), kCommon.end(), name) != kCommon.end() ||
                     std::find(rule->own.begin(), rule->own.end(), name) != rule->own.end();
        if (!known)
            file.fail(e, "у элемента \"" + kind + "\" нет атрибута \"" + std::string(name) + "\"");
    }
    bool typed = false;
    XmlFile::attribute(e, "Тип", &typed);
    const bool isAttribute = rule->attribute || (kind == "Надпись" && typed);
    FormElement c;
    c.kind = kind;
    c.name = XmlFile::attribute(e, "Имя");
    c.title = XmlFile::attribute(e, "Заголовок");
    if (isAttribute && c.name.empty()) file.fail(e, "у элемента \"" + kind + "\" нет имени");
    if (!c.name.empty()) names.add(file, e, c.name, "элемент диалога");
    std::string layer = XmlFile::attribute(e, "Слой");
    if (layer.empty()) layer = dialog.layers.front();
    if (std::find(dialog.layers.begin(), dialog.layers.end(), layer) == dialog.layers.end())
        file.fail(e, "слой \"" + layer + "\" не описан");
    c.properties["Слой"] = layer;
    for (std::string_view p : {"Лево", "Верх", "Ширина", "Высота"})
        c.properties[std::string(p)] = std::to_string(wholeNumber(file, e, p, false));
    for (std::string_view p : {"Формула", "ПриИзменении"}) {
        bool present = false;
        std::string formula = XmlFile::attribute(e, p, &present);
        if (present) c.properties[std::string(p)] = formula;
    }
    for (std::string_view p : {"МаскаВвода", "Многострочное"})
        if (flag(file, e, p)) c.properties[std::string(p)] = "1";
    if (typed) c.properties["Тип"] = XmlFile::attribute(e, "Тип");
    if (isAttribute) {
        FormAttribute a;
        a.name = c.name;
        a.title = c.title;
        a.type = controlType(file, e, kind);
        c.dataPath = c.name;
        out.attributes.push_back(std::move(a));
    }
    return c;
}

void readDialog(const fs::path& path, Form& dialog) {
    XmlFile file(path);
    const xmlNode* root = file.root();
    if (!XmlFile::is(root, kDialogNs, "Диалог"))
        file.fail(root, "корневой элемент должен быть Диалог (" + std::string(kDialogNs) + ")");
    dialog.name = "Форма";
    dialog.kind = FormKind::Dialog;
    dialog.layoutFile = path;
    for (const xmlAttr* a = root->properties; a; a = a->next) {
        std::string name = reinterpret_cast<const char*>(a->name);
        if (name == "Заголовок") {
            dialog.title = XmlFile::attribute(root, name);
        } else if (name == "Ширина" || name == "Высота" || name == "ВысотаШрифта" ||
                   name == "НаборСимволов") {
            dialog.properties[name] =
                std::to_string(wholeNumber(file, root, name, name == "ВысотаШрифта"));
        } else if (name == "Шрифт") {
            dialog.properties[name] = XmlFile::attribute(root, name);
        } else {
            file.fail(root, "у диалога нет атрибута \"" + name + "\"");
        }
    }
    for (const char* required : {"Ширина", "Высота"})
        if (!dialog.properties.count(required))
            file.fail(root, std::string("нет атрибута \"") + required + "\"");
    UniqueNames layers, controls;
    for (const xmlNode* e : XmlFile::children(root)) {
        if (XmlFile::is(e, kDialogNs, "Слой")) {
            if (!dialog.elements.empty()) file.fail(e, "слои описываются до элементов");
            std::string name = file.requiredAttribute(e, "Имя");
            layers.add(file, e, name, "слой");
            dialog.layers.push_back(name);
            continue;
        }
        if (dialog.layers.empty()) file.fail(e, "у диалога нет ни одного слоя");
        dialog.elements.push_back(readControl(file, e, dialog, controls, dialog));
    }
    if (dialog.layers.empty()) file.fail(root, "у диалога нет ни одного слоя");
}

} // namespace

bool isReportFolder(const fs::path& folder) {
    return fs::is_regular_file(folder / "Dialog.xml");
}

Report readReport(const fs::path& folder) {
    Report r;
    r.folder = folder;
    r.name = folder.filename().string();
    if (r.name.empty()) r.name = folder.parent_path().filename().string();
    if (!isValidName(r.name))
        throw ProcessingError(folder, 0, "имя отчета \"" + r.name + "\" недопустимо");
    readDialog(folder / "Dialog.xml", r.dialog);
    r.dialog.modulePath = folder / "Module.txt";
    if (!fs::exists(r.dialog.modulePath))
        throw ProcessingError(r.dialog.modulePath, 0, "нет текста модуля");
    r.dialog.moduleText = readModuleText(r.dialog.modulePath);
    if (fs::exists(folder / "Description.txt"))
        r.description = readModuleText(folder / "Description.txt");
    return r;
}

} // namespace bsl::processing
