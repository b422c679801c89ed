// An external processing as its source folder describes it: the designer's
// dump to files (hierarchical) for the processing and its managed forms, and
// our own XML description in place of an ordinary form's binary layout
// (docs/processing.md). This is the model only; the readers fill it
// (processing/reader.h) and the forms layer runs it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bsl::processing {

// A value type as the designer writes it: one or more type names
// ("xs:string", "xs:decimal", "xs:boolean", "xs:dateTime",
// "cfg:CatalogRef.Клиенты", "v8:ValueTable", "v8:ValueListType", ...) and the
// qualifiers that apply.
struct TypeDescription {
    std::vector<std::string> types;
    int stringLength = 0; // 0: unlimited
    bool fixedLength = false;
    int digits = 0;
    int fractionDigits = 0;
    bool nonNegative = false;
    std::string dateFractions; // "Date", "Time", "DateTime"

    bool operator==(const TypeDescription&) const = default;
};

// The identifiers the designer gives a metadata object (the root XML's
// `uuid` attribute) and its generated types (InternalInfo).
struct GeneratedType {
    std::string typeId;
    std::string valueId;

    bool operator==(const GeneratedType&) const = default;
};

struct Attribute {
    std::string name;
    std::string synonym;
    TypeDescription type;
    std::string id; // uuid; empty in a form attribute's columns

    bool operator==(const Attribute&) const = default;
};

struct TabularSection {
    std::string name;
    std::string synonym;
    std::vector<Attribute> columns;
    std::string id;
    GeneratedType sectionType; // ExternalDataProcessorTabularSection.<П>.<Т>
    GeneratedType rowType;     // ExternalDataProcessorTabularSectionRow.<П>.<Т>

    bool operator==(const TabularSection&) const = default;
};

struct Template {
    std::string name;
    std::string synonym;
    std::string templateType;       // "BinaryData", "SpreadsheetDocument", "TextDocument", ...
    std::filesystem::path dataFile; // Templates/<T>/Ext/Template.*; empty when absent
    std::string id;
    // The content when it was read from a packed file rather than dataFile.
    std::optional<std::string> data;
};

// Ordinary and managed forms of 8.x; the dialog of a 7.7 external report
// (docs/report-sources.md), whose controls are its attributes and whose
// elements belong to layers.
enum class FormKind { Ordinary, Managed, Dialog };

// One element of a form's layout. `kind` is the element's class as the form
// model names it: for ordinary forms the Russian names (ПолеВвода, Надпись,
// Кнопка, ТабличноеПоле with its Колонка children, ПолеСписка, ПолеВыбора,
// Флажок, Переключатель, КоманднаяПанель, Подменю, Разделитель, Панель,
// Страница, РамкаГруппы); for managed forms the logform element names
// (InputField, LabelDecoration, LabelField, Button, Table, UsualGroup,
// Popup, CommandBar, AutoCommandBar, CheckBoxField, RadioButtonField, Pages,
// Page, ButtonGroup...). The form's own command bar of a managed form is its
// first element, of kind AutoCommandBar.
//
// Events carry the built-in language's (Russian) names in both models:
// ПриИзменении, Нажатие, Выбор, ПриАктивизацииСтроки...; the logform's
// English names are translated on reading. A command-bar button's action in
// an ordinary form is its Нажатие event.
struct FormElement {
    std::string kind;
    std::string name;
    std::string title;
    std::string dataPath;                          // ordinary: Данные; managed: DataPath
    std::string command;                           // a managed button's command ("Form.Command.X")
    std::map<std::string, std::string> events;     // event name -> handler procedure
    std::map<std::string, std::string> properties; // everything else, as written
    // A choice list given in the layout (ПолеВыбора, RadioButtonField...):
    // value and presentation.
    std::vector<std::pair<std::string, std::string>> choiceList;
    // Each item's value type as the logform writes it (xs:string,
    // xs:decimal, xs:boolean); empty in our ordinary description, whose
    // values are text.
    std::vector<std::string> choiceValueTypes;
    std::vector<FormElement> children;

    bool operator==(const FormElement&) const = default;
};

// A managed form's attribute (or an ordinary form's own attribute).
struct FormAttribute {
    std::string name;
    std::string title;
    TypeDescription type;
    bool mainAttribute = false; // Объект: the processing itself
    bool savedData = false;
    std::vector<Attribute> columns; // for value tables and trees

    bool operator==(const FormAttribute&) const = default;
};

struct FormCommand {
    std::string name;
    std::string title;
    std::string action; // handler procedure
    std::string toolTip;

    bool operator==(const FormCommand&) const = default;
};

struct Form {
    std::string name;
    std::string synonym;
    FormKind kind = FormKind::Ordinary;
    std::string title;
    std::map<std::string, std::string> events; // form events -> handler procedure
    std::vector<FormElement> elements;
    std::vector<FormAttribute> attributes;
    std::vector<FormCommand> commands;
    std::vector<FormAttribute> parameters;         // a managed form's parameters (name, type)
    std::map<std::string, std::string> properties; // other form properties, as written
    // A dialog's layers in the designer's order; the first is shown when the
    // dialog opens. Each element names its layer in properties["Слой"].
    std::vector<std::string> layers;
    std::filesystem::path metadataFile;            // Forms/<F>.xml
    std::filesystem::path layoutFile;              // Form.xml or OrdinaryForm.xml
    std::filesystem::path modulePath;              // Forms/<F>/Ext/Form/Module.bsl
    std::string moduleText;                        // UTF-8, without a byte-order mark
    std::string id;
};

struct Processing {
    std::string name;
    std::string synonym;
    std::string comment;
    std::string formatVersion;
    // A processing read from its file: the generation its version mark asks
    // for ("8.1", "8.2", "8.3"); empty for sources.
    std::string fileGeneration;
    std::vector<Attribute> attributes;
    std::vector<TabularSection> tabularSections;
    std::vector<Form> forms;
    std::vector<Template> templates;
    // The main form (DefaultForm) and the form opened in its place when the
    // client cannot show the main form's kind (AuxiliaryForm): form names,
    // without the owner's prefix; empty when not set.
    std::string defaultForm;
    std::string auxiliaryForm;
    // The form the managed client opens: the main form when it is managed,
    // else the auxiliary form when that is managed; empty when neither.
    std::string defaultManagedForm;
    std::filesystem::path rootFile; // <Name>.xml
    std::filesystem::path objectModulePath;
    std::string objectModuleText; // UTF-8, without a byte-order mark; empty when absent
    // Identifiers: the object (`uuid`), its container (ObjectId) and the
    // generated type ExternalDataProcessorObject.<Имя>.
    std::string id;
    std::string containerId;
    GeneratedType objectType;

    const Form* findForm(std::string_view formName) const;
    // The form a client of `clientKind` opens as the main one: the main or
    // the auxiliary form of that kind, the main form first; for an ordinary
    // client without one, the main form whatever its kind (the thick client
    // shows managed forms too); null when there is none.
    const Form* mainForm(FormKind clientKind) const;
};

// A source folder that cannot be read: which file, where, and why.
class ProcessingError : public std::runtime_error {
public:
    ProcessingError(std::filesystem::path file, int line, const std::string& reason);
    const std::filesystem::path& file() const { return file_; }
    int line() const { return line_; }

private:
    std::filesystem::path file_;
    int line_;
};

} // namespace bsl::processing
