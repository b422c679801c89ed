#include "platform/processing/reader.h"

#include "platform/processing/form_readers.h"
#include "platform/processing/module_text.h"
#include "platform/processing/names.h"
#include "platform/processing/types.h"
#include "platform/processing/xml_file.h"

namespace fs = std::filesystem;

namespace bsl::processing {

namespace {

// The standard attribute every tabular section has; a column may not take
// its name.
constexpr std::string_view kLineNumber = "НомерСтроки";

fs::path rootFileOf(const fs::path& source) {
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        if (!fs::exists(source, ec)) throw ProcessingError(source, 0, "файл не найден");
        return source;
    }
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(source, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            found.push_back(entry.path());
    if (ec) throw ProcessingError(source, 0, "каталог не читается: " + ec.message());
    if (found.size() != 1)
        throw ProcessingError(source, 0,
                              found.empty() ? "в каталоге нет корневого файла обработки (.xml)"
                                            : "в каталоге больше одного файла .xml: корневой "
                                              "файл обработки не определен");
    return found.front();
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

class ProcessingReader {
public:
    explicit ProcessingReader(fs::path rootFile) : root_(std::move(rootFile)) {}

    Processing read() {
        Processing p;
        p.rootFile = root_.path();
        const xmlNode* object = metadataObject(root_, "ExternalDataProcessor", &p.formatVersion);
        version_ = p.formatVersion;
        const xmlNode* properties = root_.child(object, kMetadataNs, "Properties");
        readIdentity(root_, properties, p.name, p.synonym);
        checkName(root_, properties, p.name, "имя обработки");
        p.id = XmlFile::attribute(object, "uuid");
        if (const xmlNode* info = root_.optionalChild(object, kMetadataNs, "InternalInfo")) {
            for (xmlNodePtr c : XmlFile::children(info)) {
                if (XmlFile::name(c) == "ContainedObject") {
                    if (const xmlNode* o = root_.optionalChild(c, kReadableNs, "ObjectId"))
                        p.containerId = XmlFile::text(o);
                } else if (XmlFile::name(c) == "GeneratedType") {
                    p.objectType = generatedType(c);
                }
            }
        }
        if (const xmlNode* c = root_.optionalChild(properties, kMetadataNs, "Comment"))
            p.comment = XmlFile::text(c);
        folder_ = p.rootFile.parent_path() / fs::u8path(p.name);

        const xmlNode* defaultForm = root_.optionalChild(properties, kMetadataNs, "DefaultForm");
        const xmlNode* auxiliaryForm =
            root_.optionalChild(properties, kMetadataNs, "AuxiliaryForm");
        p.defaultForm = formReference(defaultForm, p.name);
        p.auxiliaryForm = formReference(auxiliaryForm, p.name);

        if (const xmlNode* children = root_.optionalChild(object, kMetadataNs, "ChildObjects"))
            readChildObjects(children, p);

        checkDeclared(defaultForm, p.defaultForm, p);
        checkDeclared(auxiliaryForm, p.auxiliaryForm, p);
        for (const auto* name : {&p.defaultForm, &p.auxiliaryForm}) {
            const Form* f = name->empty() ? nullptr : p.findForm(*name);
            if (f && f->kind == FormKind::Managed && p.defaultManagedForm.empty())
                p.defaultManagedForm = *name;
        }

        p.objectModulePath = folder_ / "Ext" / "ObjectModule.bsl";
        if (isFile(p.objectModulePath))
            p.objectModuleText = readModuleText(p.objectModulePath);
        else
            p.objectModulePath.clear();
        return p;
    }

private:
    // <MetaDataObject version=...><`kind` uuid=...>: the object element.
    const xmlNode* metadataObject(const XmlFile& file, std::string_view kind,
                                  std::string* version) const {
        const xmlNode* root = file.root();
        if (!XmlFile::is(root, kMetadataNs, "MetaDataObject"))
            file.fail(root, "неизвестный корневой элемент: " + std::string(XmlFile::name(root)) +
                                " (ожидается MetaDataObject в пространстве имен " +
                                std::string(kMetadataNs) + ")");
        const std::string written = file.requiredAttribute(root, "version");
        if (version)
            *version = written;
        else if (written != version_)
            file.fail(root, "версия формата " + written + " не совпадает с версией обработки " +
                                version_);
        const auto children = XmlFile::children(root);
        if (children.size() != 1 || !XmlFile::is(children.front(), kMetadataNs, kind))
            file.fail(children.empty() ? root : children.front(),
                      "ожидается один объект " + std::string(kind) +
                          (children.empty()
                               ? std::string()
                               : ", а не " + std::string(XmlFile::name(children.front()))));
        return children.front();
    }

    GeneratedType generatedType(const xmlNode* e) const {
        GeneratedType t;
        if (const xmlNode* c = root_.optionalChild(e, kReadableNs, "TypeId")) t.typeId = XmlFile::text(c);
        if (const xmlNode* c = root_.optionalChild(e, kReadableNs, "ValueId")) t.valueId = XmlFile::text(c);
        return t;
    }

    static void readIdentity(const XmlFile& file, const xmlNode* properties, std::string& name,
                             std::string& synonym) {
        name = XmlFile::text(file.child(properties, kMetadataNs, "Name"));
        if (const xmlNode* s = file.optionalChild(properties, kMetadataNs, "Synonym"))
            synonym = localString(file, s);
    }

    // "ExternalDataProcessor.<Имя>.Form.<Форма>" -> "<Форма>".
    std::string formReference(const xmlNode* e, const std::string& processing) const {
        if (!e) return {};
        const std::string written = XmlFile::text(e);
        if (written.empty()) return {};
        const std::string prefix = "ExternalDataProcessor." + processing + ".Form.";
        if (written.rfind(prefix, 0) != 0 || written.size() == prefix.size())
            root_.fail(e, "ссылка на форму не вида " + prefix + "<Имя формы>: \"" + written + "\"");
        return written.substr(prefix.size());
    }

    void checkDeclared(const xmlNode* e, const std::string& form, const Processing& p) const {
        if (!form.empty() && !p.findForm(form))
            root_.fail(e, "форма " + form + " не входит в состав обработки");
    }

    void readChildObjects(const xmlNode* children, Processing& p) {
        UniqueNames objectNames; // attributes and tabular sections share one namespace
        UniqueNames formNames, templateNames;
        // The designer writes attributes, tabular sections, forms and
        // templates in that order; forms are checked against what precedes.
        static constexpr std::string_view order[] = {"Attribute", "TabularSection", "Form",
                                                     "Template"};
        std::size_t reached = 0;
        for (xmlNodePtr c : XmlFile::children(children)) {
            const std::string_view kind = XmlFile::name(c);
            if (XmlFile::ns(c) != kMetadataNs)
                root_.fail(c, "неизвестный объект в составе обработки: " + std::string(kind));
            for (std::size_t i = 0; i < std::size(order); ++i) {
                if (order[i] != kind) continue;
                if (i < reached)
                    root_.fail(c, std::string(kind) + " после " + std::string(order[reached]) +
                                      ": порядок состава обработки нарушен");
                reached = i;
            }
            if (kind == "Attribute") {
                p.attributes.push_back(readAttribute(c));
                objectNames.add(root_, nameElement(c), p.attributes.back().name, "реквизит");
            } else if (kind == "TabularSection") {
                p.tabularSections.push_back(readTabularSection(c));
                objectNames.add(root_, nameElement(c), p.tabularSections.back().name,
                                "табличная часть");
            } else if (kind == "Form") {
                const std::string name = XmlFile::text(c);
                formNames.add(root_, c, name, "форма");
                p.forms.push_back(readForm(c, name, p));
            } else if (kind == "Template") {
                const std::string name = XmlFile::text(c);
                templateNames.add(root_, c, name, "макет");
                p.templates.push_back(readTemplate(c, name));
            } else {
                root_.fail(c, "неизвестный объект в составе обработки: " + std::string(kind));
            }
        }
    }

    // <Properties><Name> of a child object: where its name is written.
    const xmlNode* nameElement(const xmlNode* e) const {
        return root_.child(root_.child(e, kMetadataNs, "Properties"), kMetadataNs, "Name");
    }

    Attribute readAttribute(const xmlNode* e) const {
        const xmlNode* properties = root_.child(e, kMetadataNs, "Properties");
        Attribute a;
        readIdentity(root_, properties, a.name, a.synonym);
        a.type = readDesignerType(root_, root_.child(properties, kMetadataNs, "Type"));
        a.id = XmlFile::attribute(e, "uuid");
        return a;
    }

    TabularSection readTabularSection(const xmlNode* e) const {
        const xmlNode* properties = root_.child(e, kMetadataNs, "Properties");
        TabularSection t;
        readIdentity(root_, properties, t.name, t.synonym);
        t.id = XmlFile::attribute(e, "uuid");
        if (const xmlNode* info = root_.optionalChild(e, kMetadataNs, "InternalInfo")) {
            for (xmlNodePtr c : XmlFile::children(info)) {
                if (XmlFile::name(c) != "GeneratedType") continue;
                (XmlFile::attribute(c, "category") == "TabularSectionRow" ? t.rowType : t.sectionType) =
                    generatedType(c);
            }
        }
        UniqueNames columns;
        columns.add(root_, e, std::string(kLineNumber), "реквизит табличной части");
        if (const xmlNode* children = root_.optionalChild(e, kMetadataNs, "ChildObjects")) {
            for (xmlNodePtr c : XmlFile::children(children)) {
                if (!XmlFile::is(c, kMetadataNs, "Attribute"))
                    root_.fail(c, "неизвестный объект в табличной части " + t.name + ": " +
                                      std::string(XmlFile::name(c)));
                t.columns.push_back(readAttribute(c));
                columns.add(root_, nameElement(c), t.columns.back().name,
                            "реквизит табличной части " + t.name);
            }
        }
        return t;
    }

    // A file the root names must be there: refused at the naming line.
    fs::path required(const xmlNode* namedAt, const XmlFile& namingFile, const fs::path& p,
                      const std::string& what) const {
        if (!isFile(p)) namingFile.fail(namedAt, what + ": нет файла " + p.string());
        return p;
    }

    Form readForm(const xmlNode* declaredAt, const std::string& name, const Processing& owner) {
        Form f;
        f.name = name;
        f.metadataFile = required(declaredAt, root_, folder_ / "Forms" / fs::u8path(name + ".xml"),
                                  "форма " + name);
        XmlFile md(f.metadataFile);
        const xmlNode* object = metadataObject(md, "Form", nullptr);
        const xmlNode* properties = md.child(object, kMetadataNs, "Properties");
        std::string written;
        readIdentity(md, properties, written, f.synonym);
        if (written != name)
            md.fail(properties, "имя формы " + written + " не совпадает с объявленным " + name);
        const xmlNode* type = md.child(properties, kMetadataNs, "FormType");
        const std::string kind = XmlFile::text(type);
        if (kind != "Managed" && kind != "Ordinary")
            md.fail(type, "тип формы не Managed и не Ordinary: \"" + kind + "\"");
        f.kind = kind == "Managed" ? FormKind::Managed : FormKind::Ordinary;
        f.id = XmlFile::attribute(object, "uuid");

        const fs::path ext = folder_ / "Forms" / fs::u8path(name) / "Ext";
        if (f.kind == FormKind::Managed) {
            f.layoutFile = required(properties, md, ext / "Form.xml", "управляемая форма " + name);
            readManagedLayout(f.layoutFile, owner, version_, f);
        } else {
            f.layoutFile = ext / "OrdinaryForm.xml";
            if (!isFile(f.layoutFile) && isFile(ext / "Form.bin"))
                md.fail(properties, "обычная форма " + name +
                                        " выгружена двоичным файлом Form.bin, который не "
                                        "читается: опишите ее в " +
                                        f.layoutFile.string());
            required(properties, md, f.layoutFile, "обычная форма " + name);
            readOrdinaryLayout(f.layoutFile, owner, f);
        }
        f.modulePath = ext / "Form" / "Module.bsl";
        if (isFile(f.modulePath))
            f.moduleText = readModuleText(f.modulePath);
        else
            f.modulePath.clear();
        return f;
    }

    Template readTemplate(const xmlNode* declaredAt, const std::string& name) const {
        Template t;
        t.name = name;
        const fs::path mdPath = required(
            declaredAt, root_, folder_ / "Templates" / fs::u8path(name + ".xml"), "макет " + name);
        XmlFile md(mdPath);
        const xmlNode* object = metadataObject(md, "Template", nullptr);
        const xmlNode* properties = md.child(object, kMetadataNs, "Properties");
        std::string written;
        readIdentity(md, properties, written, t.synonym);
        if (written != name)
            md.fail(properties, "имя макета " + written + " не совпадает с объявленным " + name);
        t.templateType = XmlFile::text(md.child(properties, kMetadataNs, "TemplateType"));
        t.id = XmlFile::attribute(object, "uuid");
        const fs::path ext = folder_ / "Templates" / fs::u8path(name) / "Ext";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(ext, ec)) {
            if (!entry.is_regular_file() || entry.path().stem() != "Template") continue;
            if (!t.dataFile.empty())
                md.fail(properties, "у макета " + name + " больше одного файла Template.*");
            t.dataFile = entry.path();
        }
        if (t.dataFile.empty())
            md.fail(properties, "макет " + name + ": нет файла " + (ext / "Template.*").string());
        return t;
    }

    XmlFile root_;
    std::string version_;
    fs::path folder_;
};

} // namespace

Processing readProcessing(const fs::path& source) {
    return ProcessingReader(rootFileOf(source)).read();
}

} // namespace bsl::processing
