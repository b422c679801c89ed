#include "platform/processing/form_readers.h"

#include "platform/processing/data_paths.h"
#include "platform/processing/names.h"
#include "platform/processing/types.h"
#include "platform/processing/xml_file.h"

#include <array>
#include <set>

namespace bsl::processing {

namespace {

// Element kinds of a managed form's layout.
constexpr std::array<std::string_view, 27> kElementKinds{"InputField",
                                                         "LabelDecoration",
                                                         "LabelField",
                                                         "Button",
                                                         "Table",
                                                         "UsualGroup",
                                                         "Popup",
                                                         "CommandBar",
                                                         "AutoCommandBar",
                                                         "CheckBoxField",
                                                         "RadioButtonField",
                                                         "Pages",
                                                         "Page",
                                                         "ButtonGroup",
                                                         "ColumnGroup",
                                                         "PictureDecoration",
                                                         "PictureField",
                                                         "CalendarField",
                                                         "SpreadSheetDocumentField",
                                                         "TextDocumentField",
                                                         "HTMLDocumentField",
                                                         "ProgressBarField",
                                                         "TrackBarField",
                                                         "FormattedDocumentField",
                                                         "ChartField",
                                                         "PlannerField",
                                                         "GraphicalSchemaField"};

// The event names the logform writes in English and the built-in language
// names in Russian; the model keeps the Russian ones, as handlers and form
// code speak of them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 52> kEvents{{
    {"OnCreateAtServer", "ПриСозданииНаСервере"},
    {"OnOpen", "ПриОткрытии"},
    {"BeforeClose", "ПередЗакрытием"},
    {"OnClose", "ПриЗакрытии"},
    {"OnReopen", "ПриПовторномОткрытии"},
    {"ChoiceProcessing", "ОбработкаВыбора"},
    {"NotificationProcessing", "ОбработкаОповещения"},
    {"ExternalEvent", "ВнешнееСобытие"},
    {"BeforeWrite", "ПередЗаписью"},
    {"AfterWrite", "ПослеЗаписи"},
    {"BeforeWriteAtServer", "ПередЗаписьюНаСервере"},
    {"OnWriteAtServer", "ПриЗаписиНаСервере"},
    {"AfterWriteAtServer", "ПослеЗаписиНаСервере"},
    {"OnReadAtServer", "ПриЧтенииНаСервере"},
    {"NewWriteProcessing", "ОбработкаЗаписиНового"},
    {"FillCheckProcessingAtServer", "ОбработкаПроверкиЗаполненияНаСервере"},
    {"BeforeLoadDataFromSettingsAtServer", "ПередЗагрузкойДанныхИзНастроекНаСервере"},
    {"OnLoadDataFromSettingsAtServer", "ПриЗагрузкеДанныхИзНастроекНаСервере"},
    {"OnSaveDataInSettingsAtServer", "ПриСохраненииДанныхВНастройкахНаСервере"},
    {"OnLoadUserSettingsAtServer", "ПриЗагрузкеПользовательскихНастроекНаСервере"},
    {"OnSaveUserSettingsAtServer", "ПриСохраненииПользовательскихНастроекНаСервере"},
    {"URLProcessing", "ОбработкаНавигационнойСсылки"},
    {"OnChange", "ПриИзменении"},
    {"StartChoice", "НачалоВыбора"},
    {"StartListChoice", "НачалоВыбораИзСписка"},
    {"Clearing", "Очистка"},
    {"AutoComplete", "АвтоПодбор"},
    {"TextEditEnd", "ОкончаниеВводаТекста"},
    {"EditTextChange", "ИзменениеТекстаРедактирования"},
    {"Opening", "Открытие"},
    {"Tuning", "Регулирование"},
    {"Click", "Нажатие"},
    {"Selection", "Выбор"},
    {"ValueChoice", "ВыборЗначения"},
    {"OnActivateRow", "ПриАктивизацииСтроки"},
    {"OnActivateField", "ПриАктивизацииПоля"},
    {"OnActivateCell", "ПриАктивизацииЯчейки"},
    {"BeforeAddRow", "ПередНачаломДобавления"},
    {"BeforeRowChange", "ПередНачаломИзменения"},
    {"BeforeDeleteRow", "ПередУдалением"},
    {"AfterDeleteRow", "ПослеУдаления"},
    {"OnStartEdit", "ПриНачалеРедактирования"},
    {"BeforeEditEnd", "ПередОкончаниемРедактирования"},
    {"OnEditEnd", "ПриОкончанииРедактирования"},
    {"BeforeExpand", "ПередРазворачиванием"},
    {"BeforeCollapse", "ПередСворачиванием"},
    {"OnCurrentPageChange", "ПриСменеСтраницы"},
    {"DragStart", "НачалоПеретаскивания"},
    {"DragCheck", "ПроверкаПеретаскивания"},
    {"Drag", "Перетаскивание"},
    {"DragEnd", "ОкончаниеПеретаскивания"},
    {"OnGetDataAtServer", "ПриПолученииДанныхНаСервере"},
}};

bool isElementKind(std::string_view name) {
    for (auto k : kElementKinds)
        if (k == name) return true;
    return false;
}

class ManagedLayoutReader {
public:
    ManagedLayoutReader(const XmlFile& file, const Processing& owner, Form& form)
        : file_(file), form_(form), paths_(file, owner, form) {}

    void read(const std::string& formatVersion) {
        const xmlNode* root = file_.root();
        if (!XmlFile::is(root, kLogformNs, "Form"))
            file_.fail(root, "неизвестный корневой элемент описания формы: " +
                                 std::string(XmlFile::name(root)));
        const std::string version = file_.requiredAttribute(root, "version");
        if (version != formatVersion)
            file_.fail(root, "версия формата " + version + " не совпадает с версией обработки " +
                                 formatVersion);
        for (xmlNodePtr c : XmlFile::children(root)) {
            const std::string_view name = XmlFile::name(c);
            if (XmlFile::ns(c) != kLogformNs)
                file_.fail(c, "неизвестный элемент формы: " + std::string(name));
            if (name == "Title")
                form_.title = localString(file_, c);
            else if (name == "Events")
                readEvents(c, form_.events);
            else if (name == "AutoCommandBar")
                form_.elements.push_back(readElement(c));
            else if (name == "ChildItems")
                readChildItems(c, form_.elements);
            else if (name == "Attributes")
                readAttributes(c);
            else if (name == "Commands")
                readCommands(c);
            else if (name == "Parameters")
                readParameters(c);
            else if (XmlFile::children(c).empty())
                form_.properties[std::string(name)] = XmlFile::text(c);
        }
        checkCommandNames();
        paths_.run();
    }

private:
    void readEvents(const xmlNode* events, std::map<std::string, std::string>& into) {
        for (xmlNodePtr e : XmlFile::children(events)) {
            if (!XmlFile::is(e, kLogformNs, "Event"))
                file_.fail(e, "неизвестный элемент в Events: " + std::string(XmlFile::name(e)));
            const std::string name = file_.requiredAttribute(e, "name");
            std::string russian;
            for (const auto& [en, ru] : kEvents)
                if (en == name) russian = ru;
            if (russian.empty()) file_.fail(e, "неизвестное событие: " + name);
            const std::string handler = XmlFile::text(e);
            checkName(file_, e, handler, "обработчик события " + name);
            if (!into.emplace(russian, handler).second)
                file_.fail(e, "обработчик события " + name + " назначен дважды");
        }
    }

    void registerId(const xmlNode* e) {
        const std::string written = file_.requiredAttribute(e, "id");
        if (!ids_.insert(written).second)
            file_.fail(e, "идентификатор элемента не уникален: " + written);
    }

    void readChildItems(const xmlNode* items, std::vector<FormElement>& into) {
        for (xmlNodePtr c : XmlFile::children(items)) {
            if (XmlFile::ns(c) != kLogformNs || !isElementKind(XmlFile::name(c)))
                file_.fail(c, "неизвестный вид элемента формы: " + std::string(XmlFile::name(c)));
            into.push_back(readElement(c));
        }
    }

    std::vector<std::pair<std::string, std::string>>
    readChoiceList(const xmlNode* list, std::vector<std::string>& types) {
        std::vector<std::pair<std::string, std::string>> out;
        for (xmlNodePtr item : XmlFile::children(list)) {
            if (!XmlFile::is(item, kReadableNs, "Item"))
                file_.fail(item, "неизвестный элемент списка выбора: " +
                                     std::string(XmlFile::name(item)));
            const xmlNode* value = file_.child(item, kReadableNs, "Value");
            const xmlNode* presentation = file_.optionalChild(value, kLogformNs, "Presentation");
            const xmlNode* data = file_.child(value, kLogformNs, "Value");
            out.emplace_back(XmlFile::text(data),
                             presentation ? localString(file_, presentation) : std::string());
            types.push_back(schemaInstanceType(data));
        }
        return out;
    }

    // xsi:type of a value, as written.
    static std::string schemaInstanceType(const xmlNode* e) {
        xmlChar* v = xmlGetNsProp(e, reinterpret_cast<const xmlChar*>("type"),
                                  reinterpret_cast<const xmlChar*>(kSchemaInstanceNs.data()));
        if (!v) return {};
        std::string text(reinterpret_cast<const char*>(v));
        xmlFree(v);
        return text;
    }

    FormElement readElement(const xmlNode* e) {
        FormElement el;
        el.kind = std::string(XmlFile::name(e));
        el.name = file_.requiredAttribute(e, "name");
        names_.add(file_, e, el.name, "элемент формы");
        registerId(e);
        for (xmlNodePtr c : XmlFile::children(e)) {
            const std::string name(XmlFile::name(c));
            if (XmlFile::ns(c) != kLogformNs)
                file_.fail(c, "неизвестное свойство элемента " + el.name + ": " + name);
            if (name == "Title")
                el.title = localString(file_, c);
            else if (name == "DataPath") {
                el.dataPath = XmlFile::text(c);
                paths_.managed(c, el.dataPath);
            } else if (name == "CommandName") {
                el.command = XmlFile::text(c);
                commandUses_.push_back({c, el.name, el.command});
            } else if (name == "Events")
                readEvents(c, el.events);
            else if (name == "ChoiceList")
                el.choiceList = readChoiceList(c, el.choiceValueTypes);
            else if (name == "ChildItems")
                readChildItems(c, el.children);
            else if (name == "CommandBar" || name == "AutoCommandBar")
                el.children.push_back(readElement(c));
            else if (name == "ContextMenu" || name == "ExtendedTooltip" ||
                     name.find("Addition") != std::string::npos)
                registerId(c); // companions the model does not keep
            else if (name == "ToolTip" || name == "InputHint")
                el.properties[name] = localString(file_, c);
            else if (XmlFile::children(c).empty())
                el.properties[name] = XmlFile::text(c);
        }
        if (el.kind == "Button" && el.command.empty() && el.events.empty())
            file_.fail(e, "у кнопки " + el.name + " нет ни команды, ни обработчика");
        return el;
    }

    FormAttribute readAttribute(const xmlNode* a, bool column) {
        FormAttribute attr;
        attr.name = file_.requiredAttribute(a, "name");
        if (!column) registerAttributeName(a, attr.name);
        UniqueNames columnNames;
        for (xmlNodePtr c : XmlFile::children(a)) {
            const std::string_view name = XmlFile::name(c);
            if (name == "Title")
                attr.title = localString(file_, c);
            else if (name == "Type")
                attr.type = readDesignerType(file_, c);
            else if (name == "MainAttribute")
                attr.mainAttribute = file_.boolean(c);
            else if (name == "SavedData")
                attr.savedData = file_.boolean(c);
            else if (name == "Columns" && !column) {
                for (xmlNodePtr col : XmlFile::children(c)) {
                    if (!XmlFile::is(col, kLogformNs, "Column"))
                        file_.fail(col, "неизвестный элемент в Columns: " +
                                            std::string(XmlFile::name(col)));
                    FormAttribute read = readAttribute(col, true);
                    columnNames.add(file_, col, read.name, "колонка реквизита " + attr.name);
                    attr.columns.push_back(Attribute{read.name, read.title, read.type, {}});
                }
            }
        }
        if (!attr.columns.empty() && !hasType(attr.type, "v8:ValueTable") &&
            !hasType(attr.type, "v8:ValueTree"))
            file_.fail(a, "колонки у реквизита " + attr.name +
                              ", тип которого не таблица и не дерево значений");
        return attr;
    }

    void registerAttributeName(const xmlNode* at, const std::string& name) {
        attributeNames_.add(file_, at, name, "реквизит формы");
    }

    void readAttributes(const xmlNode* list) {
        bool haveMain = false;
        for (xmlNodePtr a : XmlFile::children(list)) {
            if (!XmlFile::is(a, kLogformNs, "Attribute"))
                file_.fail(a, "неизвестный элемент в Attributes: " + std::string(XmlFile::name(a)));
            FormAttribute attr = readAttribute(a, false);
            if (attr.mainAttribute) {
                if (haveMain) file_.fail(a, "второй основной реквизит формы: " + attr.name);
                haveMain = true;
            }
            form_.attributes.push_back(std::move(attr));
        }
    }

    void readParameters(const xmlNode* list) {
        UniqueNames parameterNames;
        for (xmlNodePtr p : XmlFile::children(list)) {
            if (!XmlFile::is(p, kLogformNs, "Parameter"))
                file_.fail(p, "неизвестный элемент в Parameters: " + std::string(XmlFile::name(p)));
            FormAttribute parameter;
            parameter.name = file_.requiredAttribute(p, "name");
            parameterNames.add(file_, p, parameter.name, "параметр формы");
            if (const xmlNode* type = file_.optionalChild(p, kLogformNs, "Type"))
                parameter.type = readDesignerType(file_, type);
            form_.parameters.push_back(std::move(parameter));
        }
    }

    void readCommands(const xmlNode* list) {
        UniqueNames commandNames;
        for (xmlNodePtr c : XmlFile::children(list)) {
            if (!XmlFile::is(c, kLogformNs, "Command"))
                file_.fail(c, "неизвестный элемент в Commands: " + std::string(XmlFile::name(c)));
            FormCommand command;
            command.name = file_.requiredAttribute(c, "name");
            commandNames.add(file_, c, command.name, "команда формы");
            if (const xmlNode* title = file_.optionalChild(c, kLogformNs, "Title"))
                command.title = localString(file_, title);
            if (const xmlNode* tip = file_.optionalChild(c, kLogformNs, "ToolTip"))
                command.toolTip = localString(file_, tip);
            if (const xmlNode* action = file_.optionalChild(c, kLogformNs, "Action")) {
                command.action = XmlFile::text(action);
                checkName(file_, action, command.action, "действие команды " + command.name);
            }
            form_.commands.push_back(std::move(command));
        }
    }

    // A button bound to "Form.Command.X" needs the form's command X; the
    // commands come after the items, so the check waits for them.
    void checkCommandNames() const {
        static constexpr std::string_view prefix = "Form.Command.";
        for (const auto& [at, button, command] : commandUses_) {
            if (command.rfind(prefix, 0) != 0) continue;
            const std::string name = command.substr(prefix.size());
            bool found = false;
            for (const auto& c : form_.commands)
                found = found || c.name == name;
            if (!found)
                file_.fail(at, "кнопка " + button + " ссылается на команду " + name +
                                   ", которой нет в форме");
        }
    }

    const XmlFile& file_;
    Form& form_;
    UniqueNames names_;
    UniqueNames attributeNames_;
    std::set<std::string> ids_;
    struct CommandUse {
        const xmlNode* at;
        std::string button;
        std::string command;
    };
    std::vector<CommandUse> commandUses_;
    DataPathCheck paths_;
};

} // namespace

void readManagedLayout(const std::filesystem::path& file, const Processing& owner,
                       const std::string& formatVersion, Form& form) {
    XmlFile xml(file);
    ManagedLayoutReader(xml, owner, form).read(formatVersion);
}

} // namespace bsl::processing
