#include "source_check.h"

#include <array>
#include <set>
#include <utility>

#include "platform/processing/xml_file.h"

namespace formats::epf {

using bsl::processing::FormKind;
using bsl::processing::kMetadataNs;
using bsl::processing::XmlFile;

namespace {

// Properties of an attribute the records write with the designer's
// default: the value each must have ("" for empty, "nil" for xsi:nil).
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kAttributeDefaults{{
    {"Comment", ""},
    {"PasswordMode", "false"},
    {"Format", ""},
    {"EditFormat", ""},
    {"ToolTip", ""},
    {"MarkNegatives", "false"},
    {"Mask", ""},
    {"MultiLine", "false"},
    {"ExtendedEdit", "false"},
    {"MinValue", "nil"},
    {"MaxValue", "nil"},
    {"FillChecking", "DontCheck"},
    {"ChoiceFoldersAndItems", "Items"},
    {"ChoiceParameterLinks", ""},
    {"ChoiceParameters", ""},
    {"QuickChoice", "Auto"},
    {"CreateOnInput", "Auto"},
    {"ChoiceForm", ""},
    {"LinkByType", ""},
    {"ChoiceHistoryOnInput", "Auto"},
}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSectionDefaults{{
    {"Comment", ""},
    {"ToolTip", ""},
    {"FillChecking", "DontCheck"},
}};

// xsi:nil, xsi:type.
std::string schemaInstanceAttribute(const xmlNode* e, const char* name) {
    xmlChar* v =
        xmlGetNsProp(e, reinterpret_cast<const xmlChar*>(name),
                     reinterpret_cast<const xmlChar*>(bsl::processing::kSchemaInstanceNs.data()));
    if (!v) return {};
    std::string text(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return text;
}

std::string valueOf(const xmlNode* e) {
    if (schemaInstanceAttribute(e, "nil") == "true") return "nil";
    if (!XmlFile::children(e).empty()) return "<…>";
    return XmlFile::text(e);
}

template <size_t N>
void checkDefaults(const XmlFile& file, const xmlNode* properties,
                   const std::set<std::string_view>& model,
                   const std::array<std::pair<std::string_view, std::string_view>, N>& defaults,
                   const std::string& what) {
    for (xmlNodePtr c : XmlFile::children(properties)) {
        const std::string_view name = XmlFile::name(c);
        if (model.count(name)) continue;
        bool known = false;
        for (auto [property, value] : defaults) {
            if (property != name) continue;
            known = true;
            if (valueOf(c) != value)
                file.fail(c, what + ": свойство " + std::string(name) + " = \"" + valueOf(c) +
                                 "\" не записывается в файл обработки (записывается только \"" +
                                 std::string(value) + "\")");
        }
        if (!known)
            file.fail(c, what + ": свойство " + std::string(name) +
                             " не записывается в файл обработки");
    }
}

void checkRoot(const bsl::processing::Processing& p) {
    XmlFile root(p.rootFile);
    const xmlNode* object = XmlFile::children(root.root()).front();
    for (xmlNodePtr c : XmlFile::children(root.child(object, kMetadataNs, "Properties"))) {
        static const std::set<std::string_view> model{"Name", "Synonym", "Comment", "DefaultForm",
                                                      "AuxiliaryForm"};
        if (!model.count(XmlFile::name(c)))
            root.fail(c, "свойство обработки " + std::string(XmlFile::name(c)) +
                             " не записывается в файл обработки");
    }
    const xmlNode* children = root.optionalChild(object, kMetadataNs, "ChildObjects");
    if (!children) return;
    const std::set<std::string_view> attributeModel{"Name", "Synonym", "Type"};
    auto checkAttribute = [&](const xmlNode* a) {
        const xmlNode* properties = root.child(a, kMetadataNs, "Properties");
        checkDefaults(root, properties, attributeModel, kAttributeDefaults,
                      "реквизит " + XmlFile::text(root.child(properties, kMetadataNs, "Name")));
    };
    for (xmlNodePtr c : XmlFile::children(children)) {
        if (XmlFile::name(c) == "Attribute") checkAttribute(c);
        if (XmlFile::name(c) != "TabularSection") continue;
        const xmlNode* properties = root.child(c, kMetadataNs, "Properties");
        checkDefaults(root, properties, {"Name", "Synonym"}, kSectionDefaults,
                      "табличная часть " +
                          XmlFile::text(root.child(properties, kMetadataNs, "Name")));
        if (const xmlNode* columns = root.optionalChild(c, kMetadataNs, "ChildObjects"))
            for (xmlNodePtr column : XmlFile::children(columns))
                checkAttribute(column);
    }
}

// The companions of an element the model does not keep must be empty.
bool isCompanion(std::string_view name) {
    return name == "ContextMenu" || name == "ExtendedTooltip" ||
           name.find("Addition") != std::string_view::npos;
}

void checkManagedElement(const XmlFile& file, const xmlNode* e) {
    static const std::set<std::string_view> read{"Title",   "DataPath",   "CommandName",
                                                 "Events",  "ChoiceList", "ChildItems",
                                                 "ToolTip", "InputHint"};
    const std::string name = XmlFile::attribute(e, "name");
    for (xmlNodePtr c : XmlFile::children(e)) {
        const std::string_view property = XmlFile::name(c);
        if (property == "ChildItems") {
            for (xmlNodePtr child : XmlFile::children(c))
                checkManagedElement(file, child);
        } else if (property == "CommandBar" || property == "AutoCommandBar") {
            checkManagedElement(file, c);
        } else if (isCompanion(property)) {
            if (!XmlFile::children(c).empty())
                file.fail(c, "элемент " + name + ": " + std::string(property) +
                                 " с содержимым не записывается в файл обработки");
        } else if (property == "ChoiceList") {
            // The records keep each item's value and its presentation only.
            for (xmlNodePtr item : XmlFile::children(c))
                for (xmlNodePtr part : XmlFile::children(item)) {
                    const std::string_view partName = XmlFile::name(part);
                    const bool isDefault =
                        partName == "Value" ||
                        (partName == "Presentation" && XmlFile::children(part).empty()) ||
                        (partName == "CheckState" && XmlFile::text(part) == "0");
                    if (!isDefault)
                        file.fail(part,
                                  "элемент " + name + ": " + std::string(partName) +
                                      " элемента списка выбора не записывается в файл обработки");
                }
        } else if (!read.count(property) && (!XmlFile::children(c).empty() || c->properties)) {
            file.fail(c, "элемент " + name + ": свойство " + std::string(property) +
                             " не записывается в файл обработки");
        }
    }
}

void checkManagedForm(const bsl::processing::Form& f) {
    XmlFile file(f.layoutFile);
    static const std::set<std::string_view> read{
        "Title", "Events", "AutoCommandBar", "ChildItems", "Attributes", "Commands", "Parameters"};
    for (xmlNodePtr c : XmlFile::children(file.root())) {
        const std::string_view name = XmlFile::name(c);
        if (name == "AutoCommandBar") checkManagedElement(file, c);
        if (name == "ChildItems")
            for (xmlNodePtr child : XmlFile::children(c))
                checkManagedElement(file, child);
        if (!read.count(name) && !XmlFile::children(c).empty())
            file.fail(c,
                      "свойство формы " + std::string(name) + " не записывается в файл обработки");
        auto checkList = [&](std::string_view list, const std::set<std::string_view>& parts) {
            if (name != list) return;
            for (xmlNodePtr item : XmlFile::children(c))
                for (xmlNodePtr part : XmlFile::children(item))
                    if (!parts.count(XmlFile::name(part)))
                        file.fail(part, std::string(XmlFile::name(item)) + " " +
                                            XmlFile::attribute(item, "name") + ": " +
                                            std::string(XmlFile::name(part)) +
                                            " не записывается в файл обработки");
        };
        checkList("Attributes", {"Title", "Type", "MainAttribute", "SavedData", "Columns"});
        checkList("Commands", {"Title", "ToolTip", "Action"});
        checkList("Parameters", {"Type"});
    }
}

} // namespace

// A form's or template's metadata file: only what the model keeps.
void checkMetadata(const std::filesystem::path& path, const std::set<std::string_view>& model,
                   const std::string& what) {
    XmlFile file(path);
    const xmlNode* object = XmlFile::children(file.root()).front();
    for (xmlNodePtr c : XmlFile::children(file.child(object, kMetadataNs, "Properties"))) {
        const std::string_view name = XmlFile::name(c);
        if (model.count(name)) continue;
        const bool isDefault = (name == "Comment" && valueOf(c).empty()) ||
                               (name == "IncludeHelpInContents" && valueOf(c) == "false");
        if (!isDefault)
            file.fail(c, what + ": свойство " + std::string(name) + " = \"" + valueOf(c) +
                             "\" не записывается в файл обработки");
    }
}

void checkNothingIsLost(const bsl::processing::Processing& p) {
    checkRoot(p);
    // UsePurposes: the records write the platform's two (the usual and the mobile client).
    for (const auto& f : p.forms)
        checkMetadata(f.metadataFile, {"Name", "Synonym", "FormType", "UsePurposes"},
                      "форма " + f.name);
    for (const auto& t : p.templates) {
        std::filesystem::path md = p.rootFile.parent_path() / std::filesystem::u8path(p.name) /
                                   "Templates" / std::filesystem::u8path(t.name + ".xml");
        checkMetadata(md, {"Name", "Synonym", "TemplateType"}, "макет " + t.name);
    }
    for (const auto& f : p.forms)
        if (f.kind == FormKind::Managed) checkManagedForm(f);
}

} // namespace formats::epf
