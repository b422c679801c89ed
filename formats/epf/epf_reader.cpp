#include "epf_reader.h"

#include <fstream>
#include <iterator>
#include <map>

#include "brace.h"
#include "container.h"
#include "element_kinds.h"
#include "records.h"
#include "types.h"

namespace formats::epf {

using brace::Value;
using namespace bsl::processing;

namespace {

std::string withoutMark(std::string text) {
    if (text.rfind(brace::kByteOrderMark, 0) == 0) text.erase(0, brace::kByteOrderMark.size());
    return text;
}

std::map<std::string, std::string> readPairs(const Value& v, const std::string& where) {
    std::map<std::string, std::string> m;
    long long count = v.at(0, where).asNumber(where);
    for (long long i = 1; i <= count; ++i) {
        const Value& p = v.at(size_t(i), where);
        m[p.at(0, where).asString(where)] = p.at(1, where).asString(where);
    }
    return m;
}

void readChoiceList(const Value& v, const std::string& where, FormElement& e) {
    long long count = v.at(0, where).asNumber(where);
    for (long long i = 1; i <= count; ++i) {
        const Value& p = v.at(size_t(i), where);
        const Value& value = p.at(0, where);
        std::string text, type;
        if (value.kind() == Value::Kind::String) {
            text = value.text();
        } else {
            const std::string& code = value.at(0, where).asString(where);
            if (code == "S")
                type = "xs:string", text = value.at(1, where).asString(where);
            else if (code == "N")
                type = "xs:decimal", text = value.at(1, where).asBare(where);
            else if (code == "B")
                type = "xs:boolean", text = value.at(1, where).asNumber(where) ? "true" : "false";
            else
                throw brace::FormatError(where + ": a choice value of type " + code);
        }
        e.choiceList.emplace_back(text, p.at(1, where).asString(where));
        e.choiceValueTypes.push_back(type);
    }
    bool typed = false;
    for (const auto& t : e.choiceValueTypes)
        typed = typed || !t.empty();
    if (!typed) e.choiceValueTypes.clear();
}

// {{106,0}} 8.1, {{216,0}} 8.2, {{216,0,{803xx,0}}} 8.3.
std::string generationOf(const Value& version) {
    const Value& mark = version.at(0, "version");
    const long long format = mark.at(0, "version").asNumber("version");
    if (format == 106) return "8.1";
    if (format == 216) return mark.size() > 2 ? "8.3" : "8.2";
    throw brace::FormatError("version: unknown format " + std::to_string(format));
}

struct NameBlock {
    std::string id, name, synonym, comment;
};
NameBlock readNameBlock(const Value& v, const std::string& where) {
    return {v.at(1, where).at(2, where).asBare(where), v.at(2, where).asString(where),
            readLocalText(v.at(3, where), where), v.at(4, where).asString(where)};
}

class Reader {
public:
    Reader(std::string_view data, const std::filesystem::path& file) : file_(file.string()) {
        for (auto& e : container::read(data, true, file_).entries)
            entries_[e.name] = std::move(e.body);
    }

    Processing read() {
        Processing p;
        p.rootFile = file_;
        const Value root = parse("root");
        p.containerId = root.at(1, "root").asBare("root");
        p.fileGeneration = generationOf(parse("version"));
        const std::string d = p.containerId;
        const Value descriptor = parse(d);
        const Value& body = descriptor.at(3, d).at(1, d);
        const Value& header = body.at(1, d);
        p.objectType = {header.at(1, d).asBare(d), header.at(2, d).asBare(d)};
        NameBlock nb = readNameBlock(header.at(3, d).at(1, d), d);
        p.id = nb.id, p.name = nb.name, p.synonym = nb.synonym, p.comment = nb.comment;
        ownType_ = "cfg:ExternalDataProcessorObject." + p.name;
        ownTypeId_ = p.objectType.typeId;
        std::string defaultFormId = header.at(4, d).asBare(d);
        std::string auxiliaryFormId = header.at(6, d).asBare(d);

        const Value& sections = body.at(3, d);
        for (size_t i = 2; i < sections.size(); ++i)
            p.tabularSections.push_back(tabularSection(sections.items()[i]));
        const Value& templates = body.at(4, d);
        for (size_t i = 2; i < templates.size(); ++i)
            p.templates.push_back(templateOf(templates.items()[i].asBare(d)));
        const Value& forms = body.at(5, d);
        for (size_t i = 2; i < forms.size(); ++i)
            p.forms.push_back(form(forms.items()[i].asBare(d)));
        const Value& attributes = body.at(6, d);
        for (size_t i = 2; i < attributes.size(); ++i)
            p.attributes.push_back(attribute(attributes.items()[i]));
        for (const Form& f : p.forms) {
            if (f.id == defaultFormId) p.defaultForm = f.name;
            if (f.id == auxiliaryFormId) p.auxiliaryForm = f.name;
        }
        for (const auto* name : {&p.defaultForm, &p.auxiliaryForm})
            for (const Form& f : p.forms)
                if (!name->empty() && f.name == *name && f.kind == FormKind::Managed &&
                    p.defaultManagedForm.empty())
                    p.defaultManagedForm = *name;
        if (auto it = entries_.find(p.id + ".0"); it != entries_.end()) {
            auto inner = container::read(it->second, false, file_ + "/" + p.id + ".0");
            for (const auto& e : inner.entries)
                if (e.name == "text") p.objectModuleText = withoutMark(e.body);
        }
        p_ = &p;
        for (Form& f : p.forms)
            readBody(f);
        return p;
    }

private:
    const std::string& entry(const std::string& name) const {
        auto it = entries_.find(name);
        if (it == entries_.end()) throw brace::FormatError(file_ + ": no entry " + name);
        return it->second;
    }
    Value parse(const std::string& name) const {
        return brace::parse(entry(name), file_ + "/" + name);
    }

    TypeDescription type(const Value& v, const std::string& where) const {
        return readTypePattern(v, ownType_, ownTypeId_, where);
    }

    Attribute attribute(const Value& item) const {
        const std::string where = file_ + ": attribute";
        const Value& record = item.at(0, where).at(1, where);
        const Value& head = record.at(1, where);
        NameBlock nb = readNameBlock(head.at(1, where), where);
        Attribute a;
        a.id = nb.id, a.name = nb.name, a.synonym = nb.synonym;
        a.type = type(head.at(2, where), where + " " + nb.name);
        return a;
    }

    TabularSection tabularSection(const Value& item) const {
        const std::string where = file_ + ": tabular section";
        const Value& head = item.at(0, where).at(1, where);
        TabularSection t;
        t.sectionType = {head.at(1, where).asBare(where), head.at(2, where).asBare(where)};
        t.rowType = {head.at(3, where).asBare(where), head.at(4, where).asBare(where)};
        NameBlock nb = readNameBlock(head.at(5, where).at(1, where), where);
        t.id = nb.id, t.name = nb.name, t.synonym = nb.synonym;
        const Value& columns = item.at(2, where);
        for (size_t i = 2; i < columns.size(); ++i)
            t.columns.push_back(attribute(columns.items()[i]));
        return t;
    }

    Template templateOf(const std::string& id) const {
        const Value d = parse(id);
        const std::string where = file_ + "/" + id;
        Template t;
        long long kind = d.at(1, where).at(1, where).asNumber(where);
        if (kind != 1 && kind != 4)
            throw brace::FormatError(where + ": template kind " + std::to_string(kind));
        t.templateType = kind == 1 ? "BinaryData" : "TextDocument";
        NameBlock nb = readNameBlock(d.at(1, where).at(2, where), where);
        t.id = nb.id, t.name = nb.name, t.synonym = nb.synonym;
        t.data = kind == 1 ? parse(id + ".0").at(1, where).text() : entry(id + ".0");
        return t;
    }

    Form form(const std::string& id) const {
        const Value d = parse(id);
        const std::string where = file_ + "/" + id;
        Form f;
        const Value& outer = d.at(1, where);
        // 8.1: {1,{0,{7,<name block>,0}},0}; 8.2 and 8.3: {1,{1,{0,{9|13,<name
        // block>,0,<kind>...},{0}}},0}.
        const Value& record = outer.at(0, where).asNumber(where) == 0
                                  ? outer.at(1, where)
                                  : outer.at(1, where).at(1, where);
        NameBlock nb = readNameBlock(record.at(1, where), where);
        f.id = nb.id, f.name = nb.name, f.synonym = nb.synonym;
        f.kind = record.size() > 3 && record.at(3, where).asNumber(where) == 1 ? FormKind::Managed
                                                                               : FormKind::Ordinary;
        return f;
    }

    void readBody(Form& f) {
        const std::string& body = entry(f.id + ".0");
        if (f.kind == FormKind::Managed)
            return managedBody(f, brace::parse(body, file_ + "/" + f.id + ".0"));
        auto inner = container::read(body, false, file_ + "/" + f.id + ".0");
        for (const auto& e : inner.entries) {
            if (e.name == "module") f.moduleText = withoutMark(e.body);
            if (e.name == "form")
                ordinaryStream(f, brace::parse(e.body, file_ + "/" + f.name + "/form"));
        }
    }

    // --- managed -----------------------------------------------------------

    void managedBody(Form& f, const Value& body) {
        const std::string where = file_ + ": form " + f.name;
        const Value& record = body.at(1, where);
        size_t at = 1 + managedFormHeader(buildNamed("8.2")).size();
        const Value& elements = record.at(at, where);
        for (size_t i = 1; i < elements.size(); ++i)
            f.elements.push_back(managedElement(elements.items()[i], where));
        f.title = readCaption(record.at(at + 1, where), where);
        f.events = readPairs(record.at(at + 2, where), where);
        f.properties = readPairs(record.at(at + 3, where), where);
        f.moduleText = body.at(2, where).asString(where);
        const Value& attributes = body.at(3, where);
        for (size_t i = 2; i < attributes.size(); ++i) {
            const Value& a = attributes.items()[i];
            FormAttribute fa;
            fa.name = a.at(3, where).asString(where);
            fa.title = readCaption(a.at(4, where), where);
            fa.type = type(a.at(5, where), where + " " + fa.name);
            fa.mainAttribute = a.at(10, where).asNumber(where) != 0;
            fa.savedData = a.at(11, where).asNumber(where) != 0;
            const Value& columns = a.at(15, where);
            for (size_t k = 1; k < columns.size(); ++k) {
                const Value& c = columns.items()[k];
                Attribute column;
                column.name = c.at(3, where).asString(where);
                column.synonym = readCaption(c.at(4, where), where);
                column.type = type(c.at(5, where), where + " " + fa.name + "." + column.name);
                fa.columns.push_back(std::move(column));
            }
            f.attributes.push_back(std::move(fa));
        }
        const Value& parameters = body.at(4, where);
        for (size_t i = 2; i < parameters.size(); ++i) {
            FormAttribute a;
            a.name = parameters.items()[i].at(1, where).asString(where);
            a.type = type(parameters.items()[i].at(2, where), where + " " + a.name);
            f.parameters.push_back(std::move(a));
        }
        const Value& commands = body.at(5, where);
        for (size_t i = 2; i < commands.size(); ++i) {
            const Value& c = commands.items()[i];
            FormCommand command;
            command.name = c.at(2, where).asString(where);
            command.title = readCaption(c.at(3, where), where);
            command.toolTip = readCaption(c.at(4, where), where);
            command.action = c.at(5, where).asString(where);
            f.commands.push_back(std::move(command));
        }
    }

    FormElement managedElement(const Value& v, const std::string& where) const {
        const Value& r = v.at(1, where);
        FormElement e;
        e.name = r.at(2, where).asString(where);
        e.kind = r.at(3, where).asString(where);
        if (managedKindClass(e.kind) != v.at(0, where).asBare(where))
            throw brace::FormatError(where + ": element " + e.name + " of kind " + e.kind +
                                     " under another class");
        e.title = readCaption(r.at(4, where), where);
        e.dataPath = r.at(5, where).asString(where);
        e.command = r.at(6, where).asString(where);
        e.events = readPairs(r.at(7, where), where);
        e.properties = readPairs(r.at(8, where), where);
        readChoiceList(r.at(9, where), where, e);
        const Value& children = r.at(10, where);
        for (size_t i = 1; i < children.size(); ++i)
            e.children.push_back(managedElement(children.items()[i], where));
        return e;
    }

    // --- ordinary ----------------------------------------------------------

    void ordinaryStream(Form& f, const Value& stream) {
        const std::string where = file_ + ": form " + f.name;
        boundPaths_.clear();
        const Value& layout = stream.at(1, where);
        f.title = layout.at(1, where).at(0, where).at(2, where).at(1, where).asString(where);
        f.events = readPairs(layout.at(5, where), where);
        f.properties = readPairs(layout.at(6, where), where);
        const Value& data = stream.at(2, where);
        const Value& attributes = data.at(2, where);
        size_t nameAt = 4 - (attributeThird(attributes, where) ? 0 : 1);
        std::map<long long, std::string> attributeNames;
        for (size_t i = 1; i < attributes.size(); ++i) {
            const Value& a = attributes.items()[i];
            long long id = a.at(0, where).at(0, where).asNumber(where);
            attributeNames[id] = a.at(nameAt, where).asString(where);
            if (id == 1) continue; // ОбработкаОбъект
            FormAttribute fa;
            fa.name = attributeNames[id];
            fa.type = type(a.at(nameAt + 1, where), where + " " + fa.name);
            if (a.size() > nameAt + 2) {
                fa.title = readCaption(a.at(nameAt + 2, where), where);
                const Value& columns = a.at(nameAt + 3, where);
                for (size_t k = 1; k < columns.size(); ++k) {
                    const Value& c = columns.items()[k];
                    Attribute column;
                    column.name = c.at(0, where).asString(where);
                    column.synonym = readCaption(c.at(1, where), where);
                    column.type = type(c.at(2, where), where + " " + fa.name + "." + column.name);
                    fa.columns.push_back(std::move(column));
                }
            }
            f.attributes.push_back(std::move(fa));
        }
        std::map<std::string, std::string> objectNames;
        for (const Attribute& a : p_->attributes)
            objectNames[a.id] = a.name;
        for (const TabularSection& t : p_->tabularSections)
            objectNames[t.id] = t.name;
        const Value& bindings = data.at(3, where);
        for (size_t i = 1; i < bindings.size(); ++i) {
            const Value& b = bindings.items()[i];
            long long element = b.at(0, where).asNumber(where);
            const Value& path = b.at(1, where);
            std::string name;
            if (path.at(0, where).asNumber(where) == 1)
                name = attributeNames.at(path.at(1, where).at(0, where).asNumber(where));
            else
                name = objectNames.at(path.at(2, where).at(1, where).asBare(where));
            boundPaths_[element] = name;
        }
        const Value& elements = layout.at(2, where).at(2, where);
        for (size_t i = 1; i < elements.size(); ++i)
            f.elements.push_back(ordinaryElement(elements.items()[i], where));
    }

    static bool attributeThird(const Value& attributes, const std::string& where) {
        // The main attribute: {{1},0,0,1,"ОбработкаОбъект",...} or, in 8.1,
        // {{1},0,1,"ОбработкаОбъект",...}.
        return attributes.at(1, where).at(3, where).kind() != Value::Kind::String;
    }

    FormElement ordinaryElement(const Value& v, const std::string& where) const {
        FormElement e;
        const Value& cls = v.at(0, where);
        auto kind = ordinaryKindOf(cls.text());
        if (!kind) throw brace::FormatError(where + ": unknown element class " + cls.text());
        e.kind = *kind;
        long long id = v.at(1, where).asNumber(where);
        const Value& r = v.at(2, where);
        e.title = readCaption(r.at(1, where), where);
        e.dataPath = r.at(2, where).asString(where);
        if (auto it = boundPaths_.find(id); it != boundPaths_.end()) e.dataPath = it->second;
        e.events = readPairs(r.at(3, where), where);
        e.properties = readPairs(r.at(4, where), where);
        readChoiceList(r.at(5, where), where, e);
        const Value& children = r.at(6, where);
        for (size_t i = 1; i < children.size(); ++i)
            e.children.push_back(ordinaryElement(children.items()[i], where));
        e.name = v.at(4, where).at(1, where).asString(where);
        return e;
    }

    std::string file_;
    std::map<std::string, std::string> entries_;
    std::string ownType_, ownTypeId_;
    const Processing* p_ = nullptr;
    std::map<long long, std::string> boundPaths_;
};

} // namespace

Processing readProcessingFile(std::string_view data, const std::filesystem::path& file) {
    return Reader(data, file).read();
}

Processing readProcessingFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw brace::FormatError(file.string() + ": cannot be read");
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readProcessingFile(data, file);
}

} // namespace formats::epf
