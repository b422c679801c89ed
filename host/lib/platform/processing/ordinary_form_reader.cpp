#include "platform/processing/form_readers.h"

#include "platform/processing/data_paths.h"
#include "platform/processing/names.h"
#include "platform/processing/types.h"
#include "platform/processing/xml_file.h"

#include <array>
#include <initializer_list>

namespace bsl::processing {

namespace {

// What each element kind of an ordinary form may hold and which events it
// raises, as the ordinary form model has them.
struct KindRule {
    std::string_view kind;
    std::initializer_list<std::string_view> events;
    std::initializer_list<std::string_view> children; // element kinds inside
    bool choiceList = false;
    bool nameRequired = true;
};

const std::initializer_list<std::string_view> kAnyElement = {
    "ПолеВвода", "Надпись",       "Кнопка",          "ТабличноеПоле", "ПолеСписка", "ПолеВыбора",
    "Флажок",    "Переключатель", "КоманднаяПанель", "Панель",        "РамкаГруппы"};
const std::initializer_list<std::string_view> kBarItems = {"Кнопка", "Подменю", "Разделитель"};
const std::initializer_list<std::string_view> kFieldEvents = {
    "ПриИзменении",  "НачалоВыбора",     "Очистка",
    "Открытие",      "ОбработкаВыбора",  "НачалоВыбораИзСписка",
    "Регулирование", "АвтоПодборТекста", "ОкончаниеВводаТекста"};
const std::initializer_list<std::string_view> kListEvents = {"Выбор",
                                                             "ПриАктивизацииСтроки",
                                                             "ПриАктивизацииКолонки",
                                                             "ПриВыводеСтроки",
                                                             "ПередНачаломДобавления",
                                                             "ПередНачаломИзменения",
                                                             "ПередУдалением",
                                                             "ПослеУдаления",
                                                             "ПриНачалеРедактирования",
                                                             "ПередОкончаниемРедактирования",
                                                             "ПриОкончанииРедактирования",
                                                             "ОбработкаВыбора",
                                                             "ПриИзмененииФлажка",
                                                             "ПриИзменении",
                                                             "ПередРазворачиванием",
                                                             "ПередСворачиванием"};

const std::array<KindRule, 16> kRules{{
    {"ПолеВвода", kFieldEvents, {}, true},
    {"Надпись", {"Нажатие"}, {}},
    {"Кнопка", {"Нажатие"}, {}},
    {"ТабличноеПоле", kListEvents, {"Колонка", "КоманднаяПанель"}},
    {"Колонка", {"ПриИзменении", "НачалоВыбора", "Очистка", "ОбработкаВыбора"}, {}},
    {"ПолеСписка", kListEvents, {"КоманднаяПанель"}},
    {"ПолеВыбора", kFieldEvents, {}, true},
    {"Флажок", {"ПриИзменении"}, {}},
    {"Переключатель", {"ПриИзменении"}, {}, true},
    {"КоманднаяПанель", {}, kBarItems},
    {"Подменю", {}, kBarItems},
    {"Разделитель", {}, {}, false, false},
    {"Панель", {"ПриСменеСтраницы"}, {"Страница"}},
    {"Страница", {}, kAnyElement},
    {"РамкаГруппы", {}, {}},
    {"Форма",
     {"ПередОткрытием", "ПриОткрытии", "ПриПовторномОткрытии", "ПередЗакрытием", "ПриЗакрытии",
      "ОбработкаВыбора", "ОбработкаПодбора", "ОбработкаОповещения", "ОбработкаЗаписиНовогоОбъекта",
      "ОбработкаАктивизацииОбъекта", "ОбработкаВнешнегоСобытия", "ОбновлениеОтображения",
      "ОбработкаОжидания"},
     {}},
}};

// Properties whose value is a boolean of the built-in language.
constexpr std::array<std::string_view, 7> kBooleanProperties{
    "Видимость",   "Доступность",  "ТолькоПросмотр", "МногострочныйРежим",
    "РежимПароля", "КнопкаВыбора", "КнопкаОчистки"};

const KindRule* ruleOf(std::string_view kind) {
    for (const auto& r : kRules)
        if (r.kind == kind) return &r;
    return nullptr;
}

bool contains(std::initializer_list<std::string_view> list, std::string_view s) {
    for (auto item : list)
        if (item == s) return true;
    return false;
}

class OrdinaryLayoutReader {
public:
    OrdinaryLayoutReader(const XmlFile& file, const Processing& owner, Form& form)
        : file_(file), form_(form), paths_(file, owner, form) {}

    void read() {
        const xmlNode* root = file_.root();
        if (!XmlFile::is(root, kOrdinaryFormNs, "Форма"))
            file_.fail(root, "неизвестный корневой элемент описания обычной формы: " +
                                 std::string(XmlFile::name(root)) +
                                 " (ожидается Форма в пространстве имен " +
                                 std::string(kOrdinaryFormNs) + ")");
        for (xmlAttrPtr a = root->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            const std::string value = XmlFile::attribute(root, name);
            if (name == "Заголовок")
                form_.title = value;
            else
                form_.properties[name] = value;
        }
        const KindRule& formRule = *ruleOf("Форма");
        bool haveAttributes = false, haveElements = false;
        for (xmlNodePtr c : own(root)) {
            const std::string_view name = XmlFile::name(c);
            if (name == "Событие") {
                readEvent(c, formRule, form_.events);
            } else if (name == "Реквизиты") {
                if (haveAttributes) file_.fail(c, "элемент Реквизиты повторяется");
                haveAttributes = true;
                readAttributes(c);
            } else if (name == "Элементы") {
                if (haveElements) file_.fail(c, "элемент Элементы повторяется");
                haveElements = true;
                for (xmlNodePtr e : own(c))
                    form_.elements.push_back(readElement(e, kAnyElement, {}));

            } else {
                file_.fail(c, "неизвестный элемент формы: " + std::string(name));
            }
        }
        paths_.run();
    }

private:
    // Child elements, all of which must be in our namespace.
    std::vector<xmlNodePtr> own(const xmlNode* e) const {
        std::vector<xmlNodePtr> out = XmlFile::children(e);
        for (xmlNodePtr c : out)
            if (XmlFile::ns(c) != kOrdinaryFormNs)
                file_.fail(c, "элемент " + std::string(XmlFile::name(c)) +
                                  " не из пространства имен " + std::string(kOrdinaryFormNs));
        return out;
    }

    void readEvent(const xmlNode* e, const KindRule& rule,
                   std::map<std::string, std::string>& into) {
        const std::string name = file_.requiredAttribute(e, "Имя");
        if (!contains(rule.events, name))
            file_.fail(e, "у элемента вида " + std::string(rule.kind) + " нет события " + name);
        addHandler(e, name, XmlFile::text(e), into);
    }

    void addHandler(const xmlNode* e, const std::string& event, const std::string& handler,
                    std::map<std::string, std::string>& into) {
        checkName(file_, e, handler, "обработчик события " + event);
        if (!into.emplace(event, handler).second)
            file_.fail(e, "обработчик события " + event + " назначен дважды");
    }

    void readAttributes(const xmlNode* list) {
        UniqueNames names;
        for (xmlNodePtr a : own(list)) {
            if (XmlFile::name(a) != "Реквизит")
                file_.fail(a, "неизвестный элемент в Реквизиты: " + std::string(XmlFile::name(a)));
            FormAttribute attr;
            attr.name = file_.requiredAttribute(a, "Имя");
            names.add(file_, a, attr.name, "реквизит формы");
            attr.title = XmlFile::attribute(a, "Заголовок");
            attr.type = parseTypeText(file_, a, file_.requiredAttribute(a, "Тип"));
            const bool tabular =
                hasType(attr.type, "v8:ValueTable") || hasType(attr.type, "v8:ValueTree");
            UniqueNames columns;
            for (xmlNodePtr c : own(a)) {
                if (XmlFile::name(c) != "Колонка")
                    file_.fail(c, "неизвестный элемент в реквизите " + attr.name + ": " +
                                      std::string(XmlFile::name(c)));
                if (!tabular)
                    file_.fail(c, "колонки у реквизита " + attr.name +
                                      ", тип которого не таблица и не дерево значений");
                Attribute column;
                column.name = file_.requiredAttribute(c, "Имя");
                columns.add(file_, c, column.name, "колонка реквизита " + attr.name);
                column.synonym = XmlFile::attribute(c, "Заголовок");
                column.type = parseTypeText(file_, c, file_.requiredAttribute(c, "Тип"));
                attr.columns.push_back(std::move(column));
            }
            form_.attributes.push_back(std::move(attr));
        }
    }

    // `table` is the Данные of the table whose columns are read.
    FormElement readElement(const xmlNode* e, std::initializer_list<std::string_view> allowed,
                            const std::string& table, UniqueNames* columnNames = nullptr) {
        const std::string kind(XmlFile::name(e));
        const KindRule* rule = ruleOf(kind);
        if (!rule || kind == "Форма")
            file_.fail(e, "неизвестный вид элемента обычной формы: " + kind);
        if (!contains(allowed, kind))
            file_.fail(e, "элемент вида " + kind + " не может стоять здесь");
        FormElement el;
        el.kind = kind;
        bool named = false;
        el.name = XmlFile::attribute(e, "Имя", &named);
        // A table's columns are named within the table, elements within the form.
        if (kind == "Колонка")
            columnNames->add(file_, e, el.name, "колонка");
        else if (named || rule->nameRequired)
            names_.add(file_, e, el.name, "элемент формы");
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            const std::string name = reinterpret_cast<const char*>(a->name);
            const std::string value = XmlFile::attribute(e, name);
            if (name == "Имя") continue;
            if (name == "Заголовок")
                el.title = value;
            else if (name == "Данные")
                el.dataPath = value;
            else if (name == "Действие" && kind == "Кнопка")
                addHandler(e, "Нажатие", value, el.events);
            else {
                for (auto b : kBooleanProperties)
                    if (b == name && value != "Истина" && value != "Ложь")
                        file_.fail(e, "значение свойства " + name + " не Истина и не Ложь: \"" +
                                          value + "\"");
                el.properties[name] = value;
            }
        }
        UniqueNames columns;
        for (xmlNodePtr c : own(e)) {
            const std::string_view name = XmlFile::name(c);
            if (name == "Событие")
                readEvent(c, *rule, el.events);
            else if (name == "СписокВыбора")
                readChoiceList(c, *rule, el);
            else
                el.children.push_back(readElement(c, rule->children, el.dataPath, &columns));
        }
        paths_.ordinary(e, el.dataPath, kind == "Колонка" ? table : std::string());
        if (kind == "Кнопка" && el.events.empty() && !el.properties.count("СтандартноеДействие"))
            file_.fail(e, "у кнопки " + el.name + " нет ни действия, ни обработчика нажатия");
        return el;
    }

    void readChoiceList(const xmlNode* list, const KindRule& rule, FormElement& el) {
        if (!rule.choiceList)
            file_.fail(list, "у элемента вида " + std::string(rule.kind) + " нет списка выбора");
        if (!el.choiceList.empty()) file_.fail(list, "элемент СписокВыбора повторяется");
        for (xmlNodePtr v : own(list)) {
            if (XmlFile::name(v) != "Значение")
                file_.fail(v,
                           "неизвестный элемент в СписокВыбора: " + std::string(XmlFile::name(v)));
            bool presented = false;
            std::string presentation = XmlFile::attribute(v, "Представление", &presented);
            std::string value = XmlFile::text(v);
            el.choiceList.emplace_back(value, presented ? presentation : value);
        }
    }

    const XmlFile& file_;
    Form& form_;
    UniqueNames names_;
    DataPathCheck paths_;
};

} // namespace

void readOrdinaryLayout(const std::filesystem::path& file, const Processing& owner, Form& form) {
    XmlFile xml(file);
    OrdinaryLayoutReader(xml, owner, form).read();
}

} // namespace bsl::processing
