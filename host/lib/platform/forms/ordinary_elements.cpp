#include "platform/forms/ordinary_elements.h"

#include "bsl/core/conversions.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/ordinary_form.h"
#include "platform/forms/processing_object.h"
#include "platform/forms/typed_value.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scripted_user.h"
#include "platform/forms/typed_input.h"

namespace bsl::forms {

namespace {

std::string text(const Str& s) {
    return toUtf8(s);
}

bool isTrue(const processing::FormElement& m, const char* ru, const char* en) {
    for (const auto& [k, v] : m.properties)
        if (k == ru || k == en) return v == "Истина" || v == "true" || v == "True" || v == "1";
    return false;
}

std::string property(const processing::FormElement& m, const char* ru, const char* en) {
    for (const auto& [k, v] : m.properties)
        if (k == ru || k == en) return v;
    return {};
}

// A value from a session file: strings typed, numbers and booleans as given.
Value fromJson(const FormElement& e, const Value& current, const nlohmann::json& j) {
    if (j.is_string()) return readTyped(e, current, fromUtf8(j.get<std::string>()));
    if (j.is_boolean()) return Value::boolean(j.get<bool>());
    if (j.is_number()) {
        auto d = Decimal::parse(j.dump());
        if (!d) throw ui::SessionError("число " + j.dump() + " не читается");
        return Value::number(*d);
    }
    if (j.is_null()) return {};
    throw ui::SessionError("значение " + j.dump() + " не подходит полю \"" + text(e.name()) + "\"");
}

ValueListObject* listOf(const Value& v) {
    return v.isObject() ? dynamic_cast<ValueListObject*>(v.asObject().get()) : nullptr;
}

// The item of a choice list the person means: its presentation, or {"index": n}.
size_t findItem(const FormElement& e, const ValueListObject& list, const nlohmann::json& item) {
    if (item.is_object() && item.contains("index")) {
        auto i = item["index"].get<long long>();
        if (i < 0 || static_cast<size_t>(i) >= list.items.size())
            throw ui::SessionError("в списке \"" + text(e.name()) + "\" нет элемента с индексом " +
                                   std::to_string(i));
        return static_cast<size_t>(i);
    }
    std::string wanted = item.is_string() ? item.get<std::string>() : item.dump();
    for (size_t i = 0; i < list.items.size(); ++i)
        if (toUtf8(list.items[i]->presentation()) == wanted) return i;
    throw ui::SessionError("в списке \"" + text(e.name()) + "\" нет значения \"" + wanted + "\"");
}

nlohmann::json listToJson(const ValueListObject& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& i : list.items)
        out.push_back(toUtf8(i->presentation()));
    return out;
}

std::shared_ptr<ValueListObject> makeList(const processing::FormElement& m) {
    auto list = std::make_shared<ValueListObject>();
    for (const auto& [value, shown] : m.choiceList)
        list->add(Value::string(fromUtf8(value)), fromUtf8(shown));
    return list;
}

// ---- ПолеВвода, ПолеВыбора ---------------------------------------------------

class InputField : public OrdinaryElement {
public:
    InputField(std::weak_ptr<Form> form, const processing::FormElement& m, bool combo)
        : OrdinaryElement(std::move(form), m), combo_(combo) {
        if (!m.choiceList.empty()) choiceList = Value::object(makeList(m));
        choiceButton = isTrue(m, "КнопкаВыбора", "ChoiceButton");
    }
    static const ClassInfo& inputCls();
    static const ClassInfo& comboCls();
    const ClassInfo& classInfo() const override { return combo_ ? comboCls() : inputCls(); }

    Value value() const override { return dataPath.empty() ? own_ : FormElement::value(); }
    void setValue(const Value& v) override {
        if (dataPath.empty())
            own_ = v;
        else
            FormElement::setValue(v);
    }
    ValueListObject& list() {
        if (!listOf(choiceList)) choiceList = Value::object(std::make_shared<ValueListObject>());
        return *listOf(choiceList);
    }

    void change(const Value& v) {
        Value before = value();
        setValue(v);
        if (!valuesEqual(before, value())) fire("ПриИзменении");
    }
    void userType(const Str& typed) override {
        requireReachable("ввести текст");
        if (readOnly) throw ui::SessionError("поле \"" + text(name()) + "\" только для просмотра");
        change(readTyped(*this, value(), typed));
    }
    void userChoose(const nlohmann::json& item) override {
        requireReachable("выбрать значение");
        if (readOnly) throw ui::SessionError("поле \"" + text(name()) + "\" только для просмотра");
        ValueListObject& l = list();
        if (l.items.empty())
            throw ui::SessionError("у поля \"" + text(name()) + "\" пустой список выбора");
        change(l.items[findItem(*this, l, item)]->value);
    }
    void userStartChoice() override {
        requireReachable("начать выбор");
        std::vector<Value> rest = {Value::boolean(true)};
        fire("НачалоВыбора", rest);
    }
    void choiceMade(const Value& v, Form&) override {
        std::vector<Value> rest = {v, Value::boolean(true)};
        fire("ОбработкаВыбора", rest);
        if (conditionValue(rest[1])) change(v);
    }
    std::optional<nlohmann::json> shownChoiceList() const override {
        if (auto* l = listOf(choiceList)) return listToJson(*l);
        return std::nullopt;
    }
    // A field with a format string (Формат="ЧГ=0") shows its value formatted.
    nlohmann::json shownValue() const override {
        std::string format = property(model(), "Формат", "Format");
        if (format.empty() || dataPath.empty()) return FormElement::shownValue();
        return text(formatValue(value(), fromUtf8(format)));
    }

    Value choiceList;
    bool choiceButton = false;
    Value textColor;

private:
    bool combo_;
    Value own_;
};

// ---- Надпись ------------------------------------------------------------------

class Label : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    void shown() const {
        form().record({{"event", "label"},
                       {"form", text(form().fullName())},
                       {"element", text(name())},
                       {"text", text(title)},
                       {"color", ui::colorToJson(textColor)}});
    }
    nlohmann::json shownValue() const override {
        return dataPath.empty() ? nlohmann::json(text(title)) : FormElement::shownValue();
    }
    Value textColor;
};

// ---- Кнопка (on the form or in a command bar), Подменю, Разделитель -------------

class Button : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    // Нажатие, the button's action, or its standard action (Закрыть).
    void act() {
        std::string standard = property(model(), "СтандартноеДействие", "StandardAction");
        Str action = handler("Нажатие");
        if (action.empty()) action = handler("Действие");
        if (action.empty()) action = fromUtf8(property(model(), "Действие", "Action"));
        if (!action.empty()) {
            std::vector<Value> args = {Value::object(shared_from_this())};
            form().callHandler(action, args);
        } else if (standard == "Закрыть" || standard == "Close") {
            form().close();
        } else {
            throw ui::SessionError("у кнопки \"" + text(name()) + "\" нет действия");
        }
    }
    void userPress() override {
        requireReachable("нажать");
        act();
    }
};

class CommandBar : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    void userCommand(const std::vector<Str>& path) override {
        requireReachable("выбрать команду");
        const FormElement* level = this;
        FormElement* found = nullptr;
        for (const Str& step : path) {
            found = nullptr;
            for (const auto& c : level->children())
                if (sameName(c->name(), step) || c->title == step) {
                    found = c.get();
                    break;
                }
            if (!found)
                throw ui::SessionError("в \"" + text(level->name()) + "\" нет команды \"" +
                                       text(step) + "\"");
            found->requireReachable("выбрать команду");
            level = found;
        }
        auto* button = dynamic_cast<Button*>(found);
        if (!button)
            throw ui::SessionError("\"" + text(found ? found->name() : name()) +
                                   "\" — подменю, а не команда");
        button->act();
    }
};

// ---- Флажок, Переключатель ---------------------------------------------------------

class CheckBox : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    void userSetFlag(bool on) override {
        requireReachable("установить флажок");
        Value before = value();
        setValue(Value::boolean(on));
        if (!valuesEqual(before, value())) fire("ПриИзменении");
    }
};

class RadioButton : public OrdinaryElement {
public:
    RadioButton(std::weak_ptr<Form> form, const processing::FormElement& m)
        : OrdinaryElement(std::move(form), m), list_(makeList(m)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    void userChoose(const nlohmann::json& item) override {
        requireReachable("выбрать значение");
        Value before = value();
        if (list_->items.empty()) {
            setValue(fromJson(*this, before, item));
        } else {
            setValue(list_->items[findItem(*this, *list_, item)]->value);
        }
        if (!valuesEqual(before, value())) fire("ПриИзменении");
    }
    nlohmann::json shownValue() const override {
        Value v = value();
        for (const auto& i : list_->items)
            if (valuesEqual(adjustedLike(v, i->value), v)) return text(i->presentation());
        return FormElement::shownValue();
    }
    std::optional<nlohmann::json> shownChoiceList() const override {
        if (list_->items.empty()) return std::nullopt;
        return listToJson(*list_);
    }

private:
    // The layout writes values as text; compare them as the attribute holds them.
    static Value adjustedLike(const Value& current, const Value& item) {
        if (current.isNumber() && item.isString()) {
            if (auto d = Decimal::parse(toUtf8(item.asString()))) return Value::number(*d);
        }
        return item;
    }
    std::shared_ptr<ValueListObject> list_;
};

// ---- ПолеСписка, ТабличноеПоле --------------------------------------------------------

class ListField : public RowsElement {
public:
    using RowsElement::RowsElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    ValueListObject& list() const {
        auto* l = listOf(value());
        if (!l) raise(u("Данные поля списка не являются списком значений (") + name() + U")");
        return *l;
    }
    void userSelectRow(const nlohmann::json& row) override {
        requireReachable("выбрать строку");
        ValueListObject& l = list();
        size_t i = findItem(*this, l, row);
        currentRow = Value::object(l.items[i]);
        selectedRows = {currentRow};
        fire("ПриАктивизацииСтроки");
    }
    void userChoose(const nlohmann::json& row) override {
        userSelectRow(row);
        std::vector<Value> rest = {currentRow, Value::boolean(true)};
        fire("Выбор", rest);
    }
    void userDeleteRow() override {
        requireReachable("удалить строку");
        ValueListObject& l = list();
        for (size_t i = 0; i < l.items.size(); ++i)
            if (currentRow.isObject() && currentRow.asObject() == l.items[i]) {
                l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(i));
                currentRow = Value();
                selectedRows.clear();
                return;
            }
        throw ui::SessionError("в списке \"" + text(name()) + "\" не выбрана строка");
    }
    nlohmann::json shownValue() const override {
        auto* l = listOf(value());
        return l ? listToJson(*l) : nlohmann::json(nullptr);
    }
};

// Rows of what a table field shows: a tabular section or a value table.
struct TableRows {
    TabularSectionObject* section = nullptr;
    ValueTableObject* table = nullptr;

    size_t count() const { return section ? section->rows.size() : table->rows.size(); }
    Value at(size_t i) const {
        return section ? Value::object(section->rows[i]) : table->rowValue(table->rows[i]);
    }
    Value add() const {
        return section ? Value::object(section->insertRow(section->rows.size()))
                       : table->rowValue(table->insertRow(table->rows.size()));
    }
    std::optional<size_t> indexOf(const Value& row) const {
        for (size_t i = 0; i < count(); ++i)
            if (row.isObject() && at(i).asObject() == row.asObject()) return i;
        return std::nullopt;
    }
    void remove(size_t i) const {
        if (section)
            section->removeRow(i);
        else
            table->removeRow(i);
    }
};

class TableColumnElement : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Value value() const override { return {}; }
    nlohmann::json shownValue() const override { return nullptr; }
};

class TableField : public RowsElement {
public:
    using RowsElement::RowsElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    TableRows rows() const {
        Value v = value();
        TableRows r;
        if (v.isObject()) {
            r.section = dynamic_cast<TabularSectionObject*>(v.asObject().get());
            r.table = dynamic_cast<ValueTableObject*>(v.asObject().get());
        }
        if (!r.section && !r.table)
            raise(u("Данные табличного поля не являются таблицей (") + name() + U")");
        return r;
    }
    // The columns shown: the field's own, or the table's when it has none.
    std::vector<std::pair<Str, Str>> columns() const { // data name, title
        std::vector<std::pair<Str, Str>> out;
        for (const auto& c : children())
            out.emplace_back(c->dataPath.empty() ? c->name() : c->dataPath,
                             c->title.empty() ? c->name() : c->title);
        if (!out.empty()) return out;
        TableRows r = rows();
        if (r.table)
            for (const auto& c : r.table->columns)
                out.emplace_back(c->data.name,
                                 c->data.title.empty() ? c->data.name : c->data.title);
        else
            for (const auto& c : r.section->model().columns)
                out.emplace_back(fromUtf8(c.name),
                                 fromUtf8(c.synonym.empty() ? c.name : c.synonym));
        return out;
    }
    Value cell(const Value& row, const Str& column) const {
        return getProperty(row.asObject(), foldName(column), column);
    }
    nlohmann::json rowsJson() const {
        TableRows r = rows();
        auto cols = columns();
        nlohmann::json out = nlohmann::json::array();
        for (size_t i = 0; i < r.count(); ++i) {
            nlohmann::json line = nlohmann::json::array();
            Value row = r.at(i);
            for (const auto& c : cols)
                line.push_back(text(bsl::presentation(cell(row, c.first))));
            out.push_back(std::move(line));
        }
        return out;
    }
    void recordTable() const {
        nlohmann::json titles = nlohmann::json::array();
        for (const auto& c : columns())
            titles.push_back(text(c.second));
        form().record({{"event", "table"},
                       {"form", text(form().fullName())},
                       {"element", text(name())},
                       {"columns", titles},
                       {"rows", rowsJson()}});
    }

    size_t findRow(const nlohmann::json& wanted) const {
        TableRows r = rows();
        if (wanted.is_object() && wanted.contains("index")) {
            auto i = wanted["index"].get<long long>();
            if (i < 0 || static_cast<size_t>(i) >= r.count())
                throw ui::SessionError("в таблице \"" + text(name()) + "\" нет строки с индексом " +
                                       std::to_string(i));
            return static_cast<size_t>(i);
        }
        if (!wanted.is_object())
            throw ui::SessionError("строку таблицы \"" + text(name()) +
                                   "\" задают индексом или значениями колонок");
        for (size_t i = 0; i < r.count(); ++i) {
            Value row = r.at(i);
            bool all = true;
            for (const auto& [k, v] : wanted.items()) {
                std::string shown = v.is_string() ? v.get<std::string>() : v.dump();
                if (text(bsl::presentation(cell(row, fromUtf8(k)))) != shown) all = false;
            }
            if (all) return i;
        }
        throw ui::SessionError("в таблице \"" + text(name()) + "\" нет строки " + wanted.dump());
    }
    void activate(const Value& row) {
        currentRow = row;
        selectedRows = {row};
        fire("ПриАктивизацииСтроки");
    }
    void userSelectRow(const nlohmann::json& wanted) override {
        requireReachable("выбрать строку");
        activate(rows().at(findRow(wanted)));
    }
    void userChoose(const nlohmann::json& wanted) override {
        userSelectRow(wanted);
        Value column;
        for (const auto& c : children()) {
            column = Value::object(c);
            break;
        }
        std::vector<Value> rest = {currentRow, column, Value::boolean(true)};
        fire("Выбор", rest);
    }
    void userAddRow() override {
        requireReachable("добавить строку");
        if (readOnly)
            throw ui::SessionError("таблица \"" + text(name()) + "\" только для просмотра");
        std::vector<Value> rest = {Value::boolean(false), Value::boolean(false)};
        fire("ПередНачаломДобавления", rest);
        if (conditionValue(rest[0])) return;
        activate(rows().add());
    }
    void userEditCell(const Str& column, const nlohmann::json& v) override {
        requireReachable("изменить ячейку");
        if (readOnly)
            throw ui::SessionError("таблица \"" + text(name()) + "\" только для просмотра");
        if (!currentRow.isObject() || !rows().indexOf(currentRow))
            throw ui::SessionError("в таблице \"" + text(name()) + "\" нет текущей строки");
        Str data = column;
        FormElement* columnElement = nullptr;
        for (const auto& c : children())
            if (sameName(c->name(), column) || c->title == column) {
                columnElement = c.get();
                data = c->dataPath.empty() ? c->name() : c->dataPath;
            }
        if (!children().empty() && !columnElement)
            throw ui::SessionError("в таблице \"" + text(name()) + "\" нет колонки \"" +
                                   text(column) + "\"");
        if (columnElement) columnElement->requireReachable("изменить ячейку");
        Value before = cell(currentRow, data);
        setProperty(currentRow.asObject(), foldName(data), data, fromJson(*this, before, v));
        if (!valuesEqual(before, cell(currentRow, data)))
            if (auto* col = dynamic_cast<OrdinaryElement*>(columnElement))
                col->fire("ПриИзменении");
    }
    void userDeleteRow() override {
        requireReachable("удалить строку");
        if (readOnly)
            throw ui::SessionError("таблица \"" + text(name()) + "\" только для просмотра");
        auto i = currentRow.isObject() ? rows().indexOf(currentRow) : std::nullopt;
        if (!i) throw ui::SessionError("в таблице \"" + text(name()) + "\" нет текущей строки");
        rows().remove(*i);
        currentRow = Value();
        selectedRows.clear();
    }
    void choiceMade(const Value& v, Form&) override {
        std::vector<Value> rest = {v, Value::boolean(true)};
        fire("ОбработкаВыбора", rest);
    }
    nlohmann::json shownValue() const override { return rowsJson(); }
};

// Панель, Рамка and the like: containers and decorations without members of their own.
class PlainElement : public OrdinaryElement {
public:
    using OrdinaryElement::OrdinaryElement;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    nlohmann::json shownValue() const override {
        return dataPath.empty() ? nlohmann::json(nullptr) : FormElement::shownValue();
    }
};

// ---- script members -----------------------------------------------------------------

template <class T> void describeCommon(ClassInfo& c) {
    c.template property<T>("Имя", "Name", [](T& e) { return Value::string(e.name()); })
        .template property<T>(
            "Видимость", "Visible", [](T& e) { return Value::boolean(e.visible); },
            [](T& e, const Value& v) { e.visible = toBoolean(v); })
        .template property<T>(
            "Доступность", "Enabled", [](T& e) { return Value::boolean(e.enabled); },
            [](T& e, const Value& v) { e.enabled = toBoolean(v); })
        .template property<T>(
            "ТолькоПросмотр", "ReadOnly", [](T& e) { return Value::boolean(e.readOnly); },
            [](T& e, const Value& v) { e.readOnly = toBoolean(v); })
        .template property<T>(
            "Данные", "Data", [](T& e) { return Value::string(e.dataPath); },
            [](T& e, const Value& v) { e.dataPath = bsl::presentation(v); });
}

template <class T> void describeValue(ClassInfo& c) {
    c.template property<T>(
        "Значение", "Value", [](T& e) { return e.value(); },
        [](T& e, const Value& v) { e.setValue(v); });
}

template <class T> void describeTitle(ClassInfo& c) {
    c.template property<T>(
        "Заголовок", "Caption", [](T& e) { return Value::string(e.title); },
        [](T& e, const Value& v) { e.title = bsl::presentation(v); });
}

template <class T> void describeRows(ClassInfo& c) {
    c.template property<T>(
         "ТекущаяСтрока", "CurrentRow", [](T& e) { return e.currentRow; },
         [](T& e, const Value& v) { e.currentRow = v; })
        .template property<T>("ВыделенныеСтроки", "SelectedRows",
                              [](T& e) { return makeArray(e.selectedRows); });
}

void describeInput(ClassInfo& c) {
    using T = InputField;
    describeCommon<T>(c);
    describeValue<T>(c);
    describeTitle<T>(c);
    c.property<T>(
         "СписокВыбора", "ChoiceList",
         [](T& e) {
             e.list();
             return e.choiceList;
         },
         [](T& e, const Value& v) {
             if (!listOf(v)) badArgument(0);
             e.choiceList = v;
         })
        .property<T>(
            "КнопкаВыбора", "ChoiceButton", [](T& e) { return Value::boolean(e.choiceButton); },
            [](T& e, const Value& v) { e.choiceButton = toBoolean(v); })
        .property<T>(
            "ЦветТекста", "TextColor", [](T& e) { return e.textColor; },
            [](T& e, const Value& v) {
                ui::colorToJson(v);
                e.textColor = v;
            });
}

const ClassInfo& InputField::inputCls() {
    static ClassInfo c("ПолеВвода", "TextBox");
    static bool described = (describeInput(c), true);
    (void)described;
    return c;
}

const ClassInfo& InputField::comboCls() {
    static ClassInfo c("ПолеВыбора", "ComboBox");
    static bool described = (describeInput(c), true);
    (void)described;
    return c;
}

const ClassInfo& Label::cls() {
    static ClassInfo c("Надпись", "Label");
    static bool described = [] {
        using T = Label;
        describeCommon<T>(c);
        describeValue<T>(c);
        c.property<T>(
             "Заголовок", "Caption", [](T& e) { return Value::string(e.title); },
             [](T& e, const Value& v) {
                 e.title = bsl::presentation(v);
                 e.shown();
             })
            .property<T>(
                "ЦветТекста", "TextColor", [](T& e) { return e.textColor; },
                [](T& e, const Value& v) {
                    ui::colorToJson(v); // refuses what is not a colour
                    e.textColor = v;
                    e.shown();
                });
        return true;
    }();
    (void)described;
    return c;
}

// The buttons of a command bar or a sub-menu: by name, index, Для Каждого.
class ButtonsObject : public Object {
public:
    explicit ButtonsObject(std::shared_ptr<FormElement> owner) : owner_(std::move(owner)) {}
    static const ClassInfo& cls() {
        static ClassInfo c("КнопкиКоманднойПанели", "CommandBarButtons");
        static bool described = [] {
            c.function<ButtonsObject>("Количество", "Count", 0, 0,
                                      [](ButtonsObject& b, Interpreter&, Args) {
                                          return num(
                                              static_cast<int64_t>(b.owner_->children().size()));
                                      })
                .function<ButtonsObject>("Найти", "Find", 1, 1,
                                         [](ButtonsObject& b, Interpreter&, Args a) {
                                             for (const auto& e : b.owner_->children())
                                                 if (sameName(e->name(), strArg(a, 0)))
                                                     return Value::object(e);
                                             return Value();
                                         });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        for (const auto& e : owner_->children())
            if (foldName(e->name()) == folded) {
                out = Value::object(e);
                return true;
            }
        return false;
    }
    Value getIndexed(const Value& key) override {
        if (key.isString()) {
            Value out;
            if (getDynamic(foldName(key.asString()), out)) return out;
            raise(u("Кнопка не найдена (") + key.asString() + U")");
        }
        auto i = toNumber(key).truncate().toInt64();
        if (!i || *i < 0 || static_cast<size_t>(*i) >= owner_->children().size())
            raise("Индекс находится за границами диапазона");
        return Value::object(owner_->children()[static_cast<size_t>(*i)]);
    }
    std::unique_ptr<Iterator> iterate() override {
        return makeIterator(std::static_pointer_cast<ButtonsObject>(shared_from_this()),
                            [](ButtonsObject& b, size_t i, Value& out) {
                                if (i >= b.owner_->children().size()) return false;
                                out = Value::object(b.owner_->children()[i]);
                                return true;
                            });
    }

private:
    std::shared_ptr<FormElement> owner_;
};

template <class T> void describeButtons(ClassInfo& c) {
    c.template property<T>("Кнопки", "Buttons", [](T& e) {
        return Value::object(std::make_shared<ButtonsObject>(
            std::static_pointer_cast<FormElement>(e.shared_from_this())));
    });
}

const ClassInfo& Button::cls() {
    static ClassInfo c("Кнопка", "Button");
    static bool described = [] {
        describeCommon<Button>(c);
        describeTitle<Button>(c);
        describeButtons<Button>(c);
        c.property<Button>(
            "Текст", "Text", [](Button& e) { return Value::string(e.title); },
            [](Button& e, const Value& v) { e.title = bsl::presentation(v); });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& CommandBar::cls() {
    static ClassInfo c("КоманднаяПанель", "CommandBar");
    static bool described = [] {
        describeCommon<CommandBar>(c);
        describeButtons<CommandBar>(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& CheckBox::cls() {
    static ClassInfo c("Флажок", "CheckBox");
    static bool described = [] {
        describeCommon<CheckBox>(c);
        describeValue<CheckBox>(c);
        describeTitle<CheckBox>(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& RadioButton::cls() {
    static ClassInfo c("Переключатель", "RadioButton");
    static bool described = [] {
        describeCommon<RadioButton>(c);
        describeValue<RadioButton>(c);
        describeTitle<RadioButton>(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ListField::cls() {
    static ClassInfo c("ПолеСписка", "ListBox");
    static bool described = [] {
        describeCommon<ListField>(c);
        describeValue<ListField>(c);
        describeRows<ListField>(c);
        return true;
    }();
    (void)described;
    return c;
}

// Колонки of a table field: its column elements by name and index.
class ColumnsOfField : public Object {
public:
    explicit ColumnsOfField(std::shared_ptr<FormElement> field) : field_(std::move(field)) {}
    static const ClassInfo& cls() {
        static ClassInfo c("КолонкиТабличногоПоля", "TableBoxColumns");
        static bool described = [] {
            c.function<ColumnsOfField>(
                "Количество", "Count", 0, 0, [](ColumnsOfField& b, Interpreter&, Args) {
                    return num(static_cast<int64_t>(b.field_->children().size()));
                });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        for (const auto& e : field_->children())
            if (foldName(e->name()) == folded) {
                out = Value::object(e);
                return true;
            }
        return false;
    }
    Value getIndexed(const Value& key) override {
        auto i = toNumber(key).truncate().toInt64();
        if (!i || *i < 0 || static_cast<size_t>(*i) >= field_->children().size())
            raise("Индекс находится за границами диапазона");
        return Value::object(field_->children()[static_cast<size_t>(*i)]);
    }
    std::unique_ptr<Iterator> iterate() override {
        return makeIterator(std::static_pointer_cast<ColumnsOfField>(shared_from_this()),
                            [](ColumnsOfField& b, size_t i, Value& out) {
                                if (i >= b.field_->children().size()) return false;
                                out = Value::object(b.field_->children()[i]);
                                return true;
                            });
    }

private:
    std::shared_ptr<FormElement> field_;
};

const ClassInfo& TableField::cls() {
    static ClassInfo c("ТабличноеПоле", "TableBox");
    static bool described = [] {
        using T = TableField;
        describeCommon<T>(c);
        describeValue<T>(c);
        describeRows<T>(c);
        c.property<T>("ТекущиеДанные", "CurrentData", [](T& e) {
             return e.currentRow;
         }).property<T>("Колонки", "Columns", [](T& e) {
            return Value::object(std::make_shared<ColumnsOfField>(
                std::static_pointer_cast<FormElement>(e.shared_from_this())));
        });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& TableColumnElement::cls() {
    static ClassInfo c("КолонкаТабличногоПоля", "TableBoxColumn");
    static bool described = [] {
        describeCommon<TableColumnElement>(c);
        describeTitle<TableColumnElement>(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& PlainElement::cls() {
    static ClassInfo c("ЭлементФормы", "FormElement");
    static bool described = [] {
        describeCommon<PlainElement>(c);
        describeTitle<PlainElement>(c);
        return true;
    }();
    (void)described;
    return c;
}

} // namespace

bool OrdinaryElement::fire(std::string_view event, std::vector<Value>& rest) {
    Str h = handler(event);
    if (h.empty()) return true;
    std::vector<Value> args;
    args.push_back(Value::object(shared_from_this()));
    args.insert(args.end(), rest.begin(), rest.end());
    bool ok = form().callHandler(h, args);
    for (size_t i = 0; i < rest.size(); ++i)
        rest[i] = args[i + 1];
    return ok;
}

bool OrdinaryElement::fire(std::string_view event) {
    std::vector<Value> none;
    return fire(event, none);
}

std::shared_ptr<FormElement> makeOrdinaryElement(const std::shared_ptr<Form>& form,
                                                 const processing::FormElement& m) {
    const std::string& k = m.kind;
    std::weak_ptr<Form> f = form;
    if (k == "ПолеВвода") return std::make_shared<InputField>(f, m, false);
    if (k == "ПолеВыбора") return std::make_shared<InputField>(f, m, true);
    if (k == "Надпись") return std::make_shared<Label>(f, m);
    if (k == "Кнопка") return std::make_shared<Button>(f, m);
    if (k == "КоманднаяПанель" || k == "Подменю") return std::make_shared<CommandBar>(f, m);
    if (k == "Флажок") return std::make_shared<CheckBox>(f, m);
    if (k == "Переключатель") return std::make_shared<RadioButton>(f, m);
    if (k == "ПолеСписка") return std::make_shared<ListField>(f, m);
    if (k == "ТабличноеПоле") return std::make_shared<TableField>(f, m);
    if (k == "Колонка") return std::make_shared<TableColumnElement>(f, m);
    return std::make_shared<PlainElement>(f, m);
}

void recordTablesShown(const Form& form) {
    form.forEachElement([](FormElement& e) {
        if (auto* t = dynamic_cast<TableField*>(&e)) {
            Value v = t->value();
            if (v.isObject() && dynamic_cast<ValueTableObject*>(v.asObject().get()))
                t->recordTable();
        }
    });
}

} // namespace bsl::forms
