#include "epf_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "element_kinds.h"
#include "name_uuid.h"
#include "records.h"
#include "types.h"

namespace formats::epf {

using brace::Value;
using bsl::processing::Attribute;
using bsl::processing::Form;
using bsl::processing::FormAttribute;
using bsl::processing::FormElement;
using bsl::processing::FormKind;
using bsl::processing::Processing;
using bsl::processing::TabularSection;

namespace {

Value n(long long v) {
    return Value::number(v);
}
Value bare(std::string_view s) {
    return Value::bare(std::string(s));
}
Value str(std::string_view s) {
    return Value::string(std::string(s));
}
Value list(std::vector<Value> items) {
    return Value::list(std::move(items));
}
Value zero() {
    return bare(kZeroUuid);
}
Value count(size_t v) {
    return Value::number(static_cast<long long>(v));
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw brace::FormatError(path.string() + ": cannot be read");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A module as the file holds it: the source's own bytes behind one
// byte-order mark.
std::string moduleFile(const std::filesystem::path& source, const std::string& text) {
    std::string bytes = source.empty() ? text : fileBytes(source);
    if (bytes.rfind(brace::kByteOrderMark, 0) == 0) return bytes;
    return std::string(brace::kByteOrderMark) + bytes;
}
std::string moduleString(const std::filesystem::path& source, const std::string& text) {
    return moduleFile(source, text).substr(brace::kByteOrderMark.size());
}

void requireId(const std::string& id, const std::string& what, const std::filesystem::path& file) {
    if (!isUuid(id))
        throw brace::FormatError(file.string() + ": " + what + ": нет идентификатора (uuid)");
}

// A string-to-string map as a counted list of pairs.
Value pairs(const std::map<std::string, std::string>& m) {
    Value v = list({count((m.size()))});
    for (const auto& [k, val] : m)
        v.add(list({str(k), str(val)}));
    return v;
}
// Items as {<value>,"presentation"}: a typed value in the platform's
// internal form ({"S",...}, {"N",...}, {"B",...}) or, for our ordinary
// description's untyped values, the text.
Value choiceList(const FormElement& e, const std::filesystem::path& file) {
    Value v = list({count(e.choiceList.size())});
    for (size_t i = 0; i < e.choiceList.size(); ++i) {
        const auto& [value, presentation] = e.choiceList[i];
        const std::string type = i < e.choiceValueTypes.size() ? e.choiceValueTypes[i] : "";
        Value item = str(value);
        if (type == "xs:string")
            item = list({str("S"), str(value)});
        else if (type == "xs:decimal")
            item = list({str("N"), bare(value)});
        else if (type == "xs:boolean")
            item = list({str("B"), n(value == "true" ? 1 : 0)});
        else if (!type.empty())
            throw brace::FormatError(file.string() + ": элемент " + e.name +
                                     ": значение списка выбора типа " + type +
                                     " не записывается в файл обработки");
        v.add(list({std::move(item), str(presentation)}));
    }
    return v;
}

class Writer {
public:
    Writer(const Processing& p, const WriteOptions& o)
        : p_(p), b_(*o.build), stamp_(container::stampFromUnixSeconds(o.time)),
          ownType_("cfg:ExternalDataProcessorObject." + p.name) {
        requireId(p.id, "обработка " + p.name, p.rootFile);
        requireId(p.containerId, "обработка " + p.name + " (ObjectId)", p.rootFile);
        requireId(p.objectType.typeId, "обработка " + p.name + " (TypeId)", p.rootFile);
        requireId(p.objectType.valueId, "обработка " + p.name + " (ValueId)", p.rootFile);
    }

    std::vector<container::Entry> entries() {
        add("root", brace::writeFile(list({n(2), bare(p_.containerId), bare("")})));
        add("version", brace::writeFile(b_.versionRecord()));
        add("copyinfo", brace::writeFile(copyInfo()));
        add(p_.containerId, brace::writeFile(descriptor()));
        if (!p_.objectModulePath.empty() || !p_.objectModuleText.empty())
            add(p_.id + ".0", objectModule());
        for (const Form& f : p_.forms) {
            requireId(f.id, "форма " + f.name, f.metadataFile);
            if (f.kind == FormKind::Managed && !b_.managedForms())
                throw brace::FormatError(f.metadataFile.string() + ": форма " + f.name + ": в " +
                                         std::string(b_.name) + " нет управляемых форм");
            add(f.id, brace::writeFile(formDescriptor(f)));
            add(f.id + ".0", f.kind == FormKind::Managed ? brace::writeFile(managedBody(f))
                                                         : ordinaryFormContainer(p_, f, options()));
        }
        for (const auto& t : p_.templates) {
            requireId(t.id, "макет " + t.name, t.dataFile);
            // Binary data: {1,{#base64:...}}; a text document: its text behind
            // a byte-order mark.
            const bool binary = t.templateType == "BinaryData";
            if (!binary && t.templateType != "TextDocument")
                throw brace::FormatError(t.dataFile.string() + ": макет " + t.name + ": вид " +
                                         t.templateType +
                                         " не записывается (только BinaryData и TextDocument)");
            add(t.id, brace::writeFile(list({n(1),
                                             list({n(2), n(binary ? 1 : 4),
                                                   templateNameBlock(t.id, t.name, t.synonym)}),
                                             n(0)})));
            std::string data = t.data ? *t.data : t.dataFile.empty() ? "" : fileBytes(t.dataFile);
            add(t.id + ".0", binary ? brace::writeFile(list({n(1), Value::base64(data)}))
                                    : moduleFile({}, data));
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        addVersions();
        std::sort(entries_.begin(), entries_.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return std::move(entries_);
    }

    WriteOptions options() const { return {&b_, container::unixSecondsFromStamp(stamp_)}; }

private:
    void add(std::string name, std::string body) {
        entries_.push_back({std::move(name), std::move(body), stamp_, stamp_});
    }

    // One pair per entry and for the list itself; their identifiers follow
    // from the entries' names and contents.
    void addVersions() {
        Value v = list({n(1), count((entries_.size() + 2)), str(""),
                        bare(nameUuid(projectNamespace(), p_.containerId + "/versions"))});
        for (const auto& e : entries_)
            v.add(str(e.name)), v.add(bare(nameUuid(projectNamespace(), e.name + "\n" + e.body)));
        v.add(str("versions"));
        v.add(bare(nameUuid(projectNamespace(), p_.containerId + "/versions/self")));
        add("versions", brace::writeFile(v));
    }

    Value templateNameBlock(const std::string& id, const std::string& name,
                            const std::string& synonym) {
        if (b_.generation != Generation::V83) return b_.nameBlock(id, name, synonym, "");
        return list({n(2), list({n(1), n(0), bare(id)}), str(name), localText(synonym), str(""),
                     n(0), n(1), bare(nameUuid(projectNamespace(), id + "/template")), n(3),
                     zero()});
    }

    Value copyInfo() {
        Value objects = list({n(0)});
        auto object = [&](const std::string& id, std::string_view cls, const std::string& name) {
            objects.add(list({bare(id), bare(id), n(1), list({bare(cls), str(name)})}));
        };
        object(p_.id, kProcessingClass, p_.name);
        for (const Form& f : p_.forms)
            object(f.id, kFormsClass, f.name);
        for (const Attribute& a : p_.attributes)
            object(a.id, kAttributesClass, a.name);
        for (const TabularSection& t : p_.tabularSections)
            object(t.id, kTabularSectionsClass, t.name);
        objects.items()[0] = count((objects.size() - 1));
        Value types = list({count(1 + p_.tabularSections.size()),
                            list({bare(p_.objectType.typeId), bare(p_.id), n(0)})});
        for (const TabularSection& t : p_.tabularSections)
            types.add(list({bare(t.sectionType.typeId), bare(t.id), n(0)}));
        return list({n(4), objects, types, list({n(0)}), list({n(0), n(0)}), list({n(0)})});
    }

    Value attributeItem(const Attribute& a) {
        requireId(a.id, "реквизит " + a.name, p_.rootFile);
        Value record =
            list({n(b_.attributeRecord()),
                  list({n(2), b_.nameBlock(a.id, a.name, a.synonym, ""), pattern(a.type, a.name)}),
                  n(0),
                  list({n(0)}),
                  list({n(0)}),
                  n(0),
                  str(""),
                  n(0),
                  list({str("U")}),
                  list({str("U")}),
                  n(0),
                  zero(),
                  n(2),
                  n(0),
                  list({bare(b_.attributeFormat()), n(0)}),
                  list({n(3), n(0), n(0)}),
                  list({n(0), n(0)}),
                  n(0),
                  list({n(0)}),
                  list({str("S"), str("")}),
                  n(0)});
        if (b_.generation == Generation::V83) record.add(n(0)), record.add(n(0));
        return list({list({n(0), record}), n(0)});
    }

    Value pattern(const bsl::processing::TypeDescription& t, const std::string& owner) {
        try {
            return typePattern(t, ownType_, p_.objectType.typeId);
        } catch (const brace::FormatError& e) {
            throw brace::FormatError(p_.rootFile.string() + ": " + owner + ": " + e.what());
        }
    }

    Value tabularSectionItem(const TabularSection& t) {
        requireId(t.id, "табличная часть " + t.name, p_.rootFile);
        for (const auto* id :
             {&t.sectionType.typeId, &t.sectionType.valueId, &t.rowType.typeId, &t.rowType.valueId})
            requireId(*id, "табличная часть " + t.name + " (GeneratedType)", p_.rootFile);
        Value head = list({n(11), bare(t.sectionType.typeId), bare(t.sectionType.valueId),
                           bare(t.rowType.typeId), bare(t.rowType.valueId),
                           list({n(0), b_.nameBlock(t.id, t.name, t.synonym, "")}), n(0),
                           list({n(1), lineNumberAttribute(b_)}), list({n(0)})});
        Value columns = list({bare(kColumnsClass), count((t.columns.size()))});
        for (const Attribute& c : t.columns)
            columns.add(attributeItem(c));
        return list({list({n(0), head}), n(1), columns});
    }

    Value descriptor() {
        const Form* defaultForm = findForm(p_.defaultForm);
        const Form* auxiliaryForm = findForm(p_.auxiliaryForm);
        Value header = list({n(4), bare(p_.objectType.typeId), bare(p_.objectType.valueId),
                             list({n(0), b_.nameBlock(p_.id, p_.name, p_.synonym, p_.comment)}),
                             defaultForm ? bare(defaultForm->id) : zero(), str(""),
                             auxiliaryForm ? bare(auxiliaryForm->id) : zero()});
        Value sections = list({bare(kTabularSectionsClass), count((p_.tabularSections.size()))});
        for (const TabularSection& t : p_.tabularSections)
            sections.add(tabularSectionItem(t));
        Value templates = list({bare(kTemplatesClass), count((p_.templates.size()))});
        for (const auto& t : p_.templates)
            templates.add(bare(t.id));
        Value forms = list({bare(kFormsClass), count((p_.forms.size()))});
        for (const Form& f : p_.forms)
            forms.add(bare(f.id));
        Value attributes = list({bare(kAttributesClass), count((p_.attributes.size()))});
        for (const Attribute& a : p_.attributes)
            attributes.add(attributeItem(a));
        return list({n(1), list({bare(p_.containerId)}), n(1),
                     list({bare(kProcessingClass),
                           list({n(1), header, n(4), sections, templates, forms, attributes})})});
    }

    const Form* findForm(const std::string& name) const {
        for (const Form& f : p_.forms)
            if (!name.empty() && f.name == name) return &f;
        return nullptr;
    }

    Value formDescriptor(const Form& f) {
        int kind = f.kind == FormKind::Managed ? 1 : 0;
        switch (b_.generation) {
        case Generation::V81:
            return list(
                {n(1), list({n(0), list({n(7), b_.nameBlock(f.id, f.name, f.synonym, ""), n(0)})}),
                 n(0)});
        case Generation::V82:
            return list(
                {n(1),
                 list({n(1),
                       list({n(0),
                             list({n(9), b_.nameBlock(f.id, f.name, f.synonym, ""), n(0), n(kind)}),
                             list({n(0)})})}),
                 n(0)});
        case Generation::V83: {
            Value purposes = list({n(2), list({str("#"), bare(kUsePurposeClass), n(1)}),
                                   list({str("#"), bare(kUsePurposeClass), n(2)})});
            return list({n(1),
                         list({n(1), list({n(0),
                                           list({n(13), b_.nameBlock(f.id, f.name, f.synonym, ""),
                                                 n(0), n(kind), purposes}),
                                           list({n(0)})})}),
                         n(0)});
        }
        }
        return list({});
    }

    std::string objectModule() {
        std::vector<container::Entry> inner{
            {"info", brace::writeFile(list({n(3), n(1), n(0), str(""), n(0)})), stamp_, stamp_},
            {"text", moduleFile(p_.objectModulePath, p_.objectModuleText), stamp_, stamp_}};
        return container::write(inner, {1, 0, false});
    }

    // --- managed forms ---------------------------------------------------

    Value managedBody(const Form& f) {
        int nextId = 0;
        Value elements = list({count((f.elements.size()))});
        for (const FormElement& e : f.elements)
            elements.add(managedElement(f, e, nextId));
        Value record = list({n(b_.managedFormRecord())});
        for (Value& v : managedFormHeader(b_))
            record.add(std::move(v));
        record.add(elements);
        record.add(caption(f.title));
        record.add(pairs(f.events));
        record.add(pairs(f.properties));

        Value attributes = list({n(4), count((f.attributes.size()))});
        int attributeId = 0;
        for (const FormAttribute& a : f.attributes)
            attributes.add(managedAttribute(f, a, ++attributeId));
        Value parameters = list({n(0), count((f.parameters.size()))});
        for (const FormAttribute& a : f.parameters)
            parameters.add(list({n(0), str(a.name), formPattern(f, a.type, a.name), n(0)}));
        Value commands = list({n(0), count((f.commands.size()))});
        int commandId = 0;
        for (const auto& c : f.commands)
            commands.add(
                list({n(9), list({n(++commandId), bare(nameUuid(f.id, "command/" + c.name))}),
                      str(c.name), caption(c.title), caption(c.toolTip), str(c.action)}));
        Value body =
            list({n(b_.managedBodyVersion()), record, str(moduleString(f.modulePath, f.moduleText)),
                  attributes, parameters, commands, list({n(0), n(0)}), list({n(0), n(0)})});
        if (b_.generation == Generation::V83) body.add(n(0)), body.add(n(0));
        return body;
    }

    Value formPattern(const Form& f, const bsl::processing::TypeDescription& t,
                      const std::string& owner) {
        try {
            return typePattern(t, ownType_, p_.objectType.typeId);
        } catch (const brace::FormatError& e) {
            throw brace::FormatError(f.layoutFile.string() + ": " + owner + ": " + e.what());
        }
    }

    Value managedAttribute(const Form& f, const FormAttribute& a, int id) {
        Value columns = list({count((a.columns.size()))});
        int columnId = 0;
        for (const Attribute& c : a.columns)
            columns.add(list({n(5), list({n(++columnId)}), n(0), str(c.name), caption(c.synonym),
                              formPattern(f, c.type, a.name + "." + c.name)}));
        Value visible = list({n(0), list({n(0), list({str("B"), n(1)}), n(0)})});
        return list({n(9), list({n(id)}), n(0), str(a.name), caption(a.title),
                     formPattern(f, a.type, "реквизит формы " + a.name), visible, visible,
                     list({n(0), n(0)}), list({n(0), n(0)}), n(a.mainAttribute ? 1 : 0),
                     n(a.savedData ? 1 : 0), n(0), n(0), list({n(0), n(0)}), columns});
    }

    Value managedElement(const Form& f, const FormElement& e, int& nextId) {
        auto cls = managedKindClass(e.kind);
        if (!cls)
            throw brace::FormatError(f.layoutFile.string() + ": элемент " + e.name + ": вид " +
                                     e.kind + " не записывается в файл обработки");
        // The form's own command bar is -1, as the platform numbers it.
        int id = e.kind == "AutoCommandBar" ? -1 : ++nextId;
        Value children = list({count((e.children.size()))});
        for (const FormElement& c : e.children)
            children.add(managedElement(f, c, nextId));
        return list({bare(*cls), list({n(0), list({n(id), bare(kManagedElementMarker)}),
                                       str(e.name), str(e.kind), caption(e.title), str(e.dataPath),
                                       str(e.command), pairs(e.events), pairs(e.properties),
                                       choiceList(e, f.layoutFile), children})});
    }

    const Processing& p_;
    const Build& b_;
    container::Stamp stamp_;
    std::string ownType_;
    std::vector<container::Entry> entries_;
};

// --- ordinary forms -------------------------------------------------------

class OrdinaryFormWriter {
public:
    OrdinaryFormWriter(const Processing& p, const Form& f, const Build& b)
        : p_(p), f_(f), b_(b), ownType_("cfg:ExternalDataProcessorObject." + p.name) {}

    Value stream() {
        // Form attributes: 1 is the processing object itself.
        Value attributes =
            list({count((f_.attributes.size() + 1)),
                  attribute(1, kMainAttributeName,
                            list({str("Pattern"), list({str("#"), bare(p_.objectType.typeId)})}),
                            {}, list({n(0)}))});
        int id = 1;
        for (const FormAttribute& a : f_.attributes) {
            attributeIds_[a.name] = ++id;
            Value columns = list({count((a.columns.size()))});
            for (const Attribute& c : a.columns)
                columns.add(list(
                    {str(c.name), caption(c.synonym), pattern(c.type, a.name + "." + c.name)}));
            attributes.add(attribute(id, a.name, pattern(a.type, "реквизит формы " + a.name),
                                     a.title, columns));
        }
        Value elements = list({count((f_.elements.size()))});
        int top = 8;
        for (const FormElement& e : f_.elements) {
            elements.add(element(e, top));
            top += kRowHeight;
        }
        Value panel = list({bare(kPanelClass), list({n(1), list({n(0)}), list({n(0)})}), elements});
        Value layout = list(
            {n(b_.ordinaryLayoutRecord()),
             list({list({n(1), n(1), list({str("ru"), str(f_.title)})}), n(6), n(6)}), panel,
             n(kFormWidth), n(std::max(top + 8, 100)), pairs(f_.events), pairs(f_.properties)});
        Value bindingList = list({count((bindings_.size()))});
        for (Value& v : bindings_)
            bindingList.add(std::move(v));
        Value data = list({list({n(1)}), n(1), attributes, bindingList});
        return list({n(27), layout, data});
    }

private:
    static constexpr int kRowHeight = 25;
    static constexpr int kFormWidth = 400;
    static constexpr std::string_view kMainAttributeName = "ОбработкаОбъект";

    Value attribute(int id, std::string_view name, Value type, const std::string& title,
                    Value columns) {
        Value a = list({list({n(id)}), n(0)});
        if (b_.ordinaryAttributeThirdItem()) a.add(n(0));
        a.add(n(1));
        a.add(str(name));
        a.add(std::move(type));
        if (!title.empty() || columns.size() > 1) a.add(caption(title)), a.add(std::move(columns));
        return a;
    }

    Value pattern(const bsl::processing::TypeDescription& t, const std::string& owner) {
        try {
            return typePattern(t, ownType_, p_.objectType.typeId);
        } catch (const brace::FormatError& e) {
            throw brace::FormatError(f_.layoutFile.string() + ": " + owner + ": " + e.what());
        }
    }

    // The data binding of an element: a form attribute, or a processing
    // attribute or tabular section through ОбработкаОбъект. Other paths (a
    // column of what its table shows) stay in the element's own record.
    bool bind(int id, const std::string& path) {
        if (path.empty() || path.find('.') != std::string::npos) return false;
        if (auto it = attributeIds_.find(path); it != attributeIds_.end()) {
            bindings_.push_back(list({n(id), list({n(1), list({n(it->second)})})}));
            return true;
        }
        for (const Attribute& a : p_.attributes)
            if (a.name == path) {
                bindings_.push_back(
                    list({n(id), list({n(2), list({n(1)}), list({n(0), bare(a.id)})})}));
                return true;
            }
        for (const TabularSection& t : p_.tabularSections)
            if (t.name == path) {
                bindings_.push_back(
                    list({n(id), list({n(2), list({n(1)}), list({n(0), bare(t.id)})})}));
                return true;
            }
        return false;
    }

    Value element(const FormElement& e, int top) {
        std::optional<std::string_view> cls = ordinaryKindClass(e.kind);
        if (!cls && !isInnerOrdinaryKind(e.kind))
            throw brace::FormatError(f_.layoutFile.string() + ": элемент " + e.name + ": вид " +
                                     e.kind + " не записывается в файл обработки");
        int id = ++nextId_;
        bool bound = bind(id, e.dataPath);
        Value children = list({count((e.children.size()))});
        int childTop = 8;
        for (const FormElement& c : e.children) {
            children.add(element(c, childTop));
            childTop += kRowHeight;
        }
        Value properties =
            list({n(0), caption(e.title), str(bound ? "" : e.dataPath), pairs(e.events),
                  pairs(e.properties), choiceList(e, f_.layoutFile), children});
        Value placement = list({n(8), n(8), n(top), n(kFormWidth - 8), n(top + 19)});
        return list({cls ? bare(*cls) : str(e.kind), n(id), properties, placement,
                     list({n(14), str(e.name), bare("4294967295"), n(0), n(0), n(0)}),
                     list({n(0)})});
    }

    const Processing& p_;
    const Form& f_;
    const Build& b_;
    std::string ownType_;
    std::map<std::string, int> attributeIds_;
    std::vector<Value> bindings_;
    int nextId_ = 0;
};

} // namespace

std::string ordinaryFormContainer(const Processing& p, const Form& f, const WriteOptions& options) {
    container::Stamp stamp = container::stampFromUnixSeconds(options.time);
    std::vector<container::Entry> inner{
        {"form", brace::writeFile(OrdinaryFormWriter(p, f, *options.build).stream()), stamp, stamp},
        {"module", moduleFile(f.modulePath, f.moduleText), stamp, stamp}};
    return container::write(inner, {0, 512, false});
}

std::vector<container::Entry> processingEntries(const Processing& p, const WriteOptions& options) {
    return Writer(p, options).entries();
}

std::string writeProcessing(const Processing& p, const WriteOptions& options) {
    return container::write(processingEntries(p, options), {0, 512, true});
}

} // namespace formats::epf
