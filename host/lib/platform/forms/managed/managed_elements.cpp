#include "platform/forms/managed/managed_elements.h"

#include <map>

#include "bsl/core/conversions.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/managed/managed_form.h"
#include "platform/forms/processing_object.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scripted_user.h"
#include "platform/forms/typed_input.h"

namespace bsl::forms::managed {

namespace {

using E = ManagedElement;

std::string text(const Str& s) {
    return toUtf8(s);
}

bool trueText(const std::string& v) {
    return v == "Истина" || v == "true" || v == "True" || v == "1";
}

std::string property(const processing::FormElement& m, const char* ru, const char* en) {
    for (const auto& [k, v] : m.properties)
        if (k == ru || k == en) return v;
    return {};
}

// The members every element has; each class adds its own after.
void describeCommon(ClassInfo& c) {
    c.property<E>("Имя", "Name", [](E& e) { return Value::string(e.name()); })
        .property<E>(
            "Заголовок", "Title", [](E& e) { return Value::string(e.title); },
            [](E& e, const Value& v) {
                e.title = bsl::presentation(v);
                if (e.kind() == E::Kind::Decoration) e.shown();
            })
        .property<E>(
            "Видимость", "Visible", [](E& e) { return Value::boolean(e.visible); },
            [](E& e, const Value& v) { e.visible = toBoolean(v); })
        .property<E>(
            "Доступность", "Enabled", [](E& e) { return Value::boolean(e.enabled); },
            [](E& e, const Value& v) { e.enabled = toBoolean(v); })
        .property<E>(
            "ТолькоПросмотр", "ReadOnly", [](E& e) { return Value::boolean(e.readOnly); },
            [](E& e, const Value& v) { e.readOnly = toBoolean(v); })
        .property<E>(
            "ЦветТекста", "TextColor", [](E& e) { return e.textColor; },
            [](E& e, const Value& v) {
                ui::colorToJson(v); // refuses what is not a colour
                e.textColor = v;
                if (e.kind() == E::Kind::Decoration) e.shown();
            })
        .property<E>("Родитель", "Parent", [](E& e) {
            return e.parent() ? Value::object(e.parent()->shared_from_this()) : Value();
        });
}

void describeData(ClassInfo& c) {
    c.property<E>("ПутьКДанным", "DataPath", [](E& e) { return Value::string(e.dataPath); });
}

// Rows of what a table shows: a value table or a tabular section.
size_t rowCount(const Value& data) {
    if (!data.isObject()) return 0;
    if (auto* t = dynamic_cast<ValueTableObject*>(data.asObject().get())) return t->rows.size();
    if (auto* s = dynamic_cast<TabularSectionObject*>(data.asObject().get())) return s->rows.size();
    return 0;
}

// A row of what a table shows, as the script's row object.
Value rowAt(const Value& data, size_t i) {
    if (auto* t = dynamic_cast<ValueTableObject*>(data.asObject().get()))
        return t->rowValue(t->rows[i]);
    return Value::object(static_cast<TabularSectionObject*>(data.asObject().get())->rows[i]);
}

// The data names of a table's columns in the order shown: the fields under
// it (column groups opened) whose path continues the table's own.
void shownColumns(const FormElement& e, const Str& tablePath, std::vector<Str>& out) {
    for (const auto& c : e.children()) {
        if (!c->dataPath.empty() && c->dataPath.size() > tablePath.size() + 1 &&
            c->dataPath.compare(0, tablePath.size(), tablePath) == 0 &&
            c->dataPath[tablePath.size()] == U'.')
            out.push_back(c->dataPath.substr(tablePath.size() + 1));
        else if (c->dataPath.empty())
            shownColumns(*c, tablePath, out);
    }
}

} // namespace

ManagedElement::ManagedElement(std::weak_ptr<Form> form, const processing::FormElement& model,
                               Kind kind)
    : FormElement(std::move(form), model), kind_(kind) {
    hyperlink = trueText(property(model, "Гиперссылка", "Hyperlink"));
    if (!model.choiceList.empty()) {
        auto l = std::make_shared<ValueListObject>();
        for (const auto& [value, shownText] : model.choiceList)
            l->add(Value::string(fromUtf8(value)), fromUtf8(shownText));
        choiceList = Value::object(l);
    }
}

const ClassInfo& ManagedElement::fieldCls() {
    static ClassInfo c("ПолеФормы", "FormField");
    static bool described = [] {
        describeCommon(c);
        describeData(c);
        c.property<E>("СписокВыбора", "ChoiceList", [](E& e) {
            e.list();
            return e.choiceList;
        });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ManagedElement::decorationCls() {
    static ClassInfo c("ДекорацияФормы", "FormDecoration");
    static bool described = [] {
        describeCommon(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ManagedElement::buttonCls() {
    static ClassInfo c("КнопкаФормы", "FormButton");
    static bool described = [] {
        describeCommon(c);
        c.property<E>("ИмяКоманды", "CommandName",
                      [](E& e) { return Value::string(fromUtf8(e.model().command)); });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ManagedElement::tableCls() {
    static ClassInfo c("ТаблицаФормы", "FormTable");
    static bool described = [] {
        describeCommon(c);
        describeData(c);
        c.property<E>(
             "ТекущаяСтрока", "CurrentRow", [](E& e) { return e.currentRow; },
             [](E& e, const Value& v) { e.currentRow = v; })
            .property<E>("ТекущиеДанные", "CurrentData", [](E& e) { return e.currentData(); });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ManagedElement::groupCls() {
    static ClassInfo c("ГруппаФормы", "FormGroup");
    static bool described = [] {
        describeCommon(c);
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& ManagedElement::classInfo() const {
    switch (kind_) {
    case Kind::Field:
    case Kind::CheckBox:
    case Kind::Radio:
    case Kind::LabelField:
        return fieldCls();
    case Kind::Decoration:
        return decorationCls();
    case Kind::Button:
        return buttonCls();
    case Kind::Table:
        return tableCls();
    case Kind::Group:
        break;
    }
    return groupCls();
}

ValueListObject& ManagedElement::list() {
    auto* l = choiceList.isObject() ? dynamic_cast<ValueListObject*>(choiceList.asObject().get())
                                    : nullptr;
    if (!l) {
        choiceList = Value::object(std::make_shared<ValueListObject>());
        l = static_cast<ValueListObject*>(choiceList.asObject().get());
    }
    return *l;
}

Value ManagedElement::currentData() const {
    if (!currentRow.isNumber() || dataPath.empty()) return {};
    Value data = value();
    int64_t i = currentRow.asNumber().toInt64().value_or(-1);
    if (i < 0 || static_cast<size_t>(i) >= rowCount(data)) return {};
    if (auto* t = dynamic_cast<ValueTableObject*>(data.asObject().get()))
        return t->rowValue(t->rows[static_cast<size_t>(i)]);
    auto* s = static_cast<TabularSectionObject*>(data.asObject().get());
    return Value::object(s->rows[static_cast<size_t>(i)]);
}

void ManagedElement::shown() const {
    form().record({{"event", "label"},
                   {"form", text(form().fullName())},
                   {"element", text(name())},
                   {"text", text(title)},
                   {"color", ui::colorToJson(textColor)}});
}

bool ManagedElement::fire(std::string_view event, std::vector<Value>& args) {
    Str handlerName = handler(event);
    if (handlerName.empty()) return true;
    args.insert(args.begin(), Value::object(shared_from_this()));
    bool ok = form().callHandler(handlerName, args);
    args.erase(args.begin());
    return ok;
}

void ManagedElement::change(const Value& v) {
    if (readOnly) throw ui::SessionError("поле \"" + text(name()) + "\" только для просмотра");
    Value before = value();
    setValue(v);
    std::vector<Value> none;
    if (!valuesEqual(before, value())) fire("ПриИзменении", none);
}

void ManagedElement::userType(const Str& typed) {
    if (kind_ != Kind::Field) refuseAction("ввести текст");
    requireReachable("ввести текст");
    change(readTyped(*this, value(), typed));
}

void ManagedElement::userChoose(const nlohmann::json& item) {
    if (kind_ == Kind::Table) {
        // A double click on a row: the row becomes current, then Выбор
        // (Элемент, ВыбраннаяСтрока, Поле, СтандартнаяОбработка).
        userSelectRow(item);
        Value column;
        for (const auto& c : children()) {
            column = Value::object(c);
            break;
        }
        std::vector<Value> args = {currentRow, column, Value::boolean(true)};
        fire("Выбор", args);
        return;
    }
    if (kind_ != Kind::Field && kind_ != Kind::Radio) refuseAction("выбрать значение");
    requireReachable("выбрать значение");
    ValueListObject& l = list();
    size_t index = l.items.size();
    if (item.is_object() && item.contains("index")) {
        auto i = item["index"].get<long long>();
        if (i >= 0 && static_cast<size_t>(i) < l.items.size()) index = static_cast<size_t>(i);
    } else {
        std::string wanted = item.is_string() ? item.get<std::string>() : item.dump();
        for (size_t i = 0; i < l.items.size() && index == l.items.size(); ++i)
            if (toUtf8(l.items[i]->presentation()) == wanted) index = i;
    }
    if (index == l.items.size())
        throw ui::SessionError("в списке выбора \"" + text(name()) + "\" нет значения " +
                               item.dump());
    change(l.items[index]->value);
}

void ManagedElement::userSetFlag(bool on) {
    if (kind_ != Kind::CheckBox) refuseAction("поставить или снять флажок");
    requireReachable("поставить или снять флажок");
    change(Value::boolean(on));
}

void ManagedElement::userPress() {
    if (kind_ == Kind::Decoration && (hyperlink || !handler("Нажатие").empty())) {
        requireReachable("нажать");
        std::vector<Value> args = {Value::boolean(true)}; // СтандартнаяОбработка
        fire("Нажатие", args);
        return;
    }
    if (kind_ != Kind::Button) refuseAction("нажать");
    requireReachable("нажать");
    const std::string& command = model().command;
    auto& managed = static_cast<ManagedForm&>(form());
    if (command == "Form.StandardCommand.Close" || command == "Close") {
        managed.close();
        return;
    }
    const std::string prefix = "Form.Command.";
    if (command.rfind(prefix, 0) == 0) {
        managed.runCommand(fromUtf8(command.substr(prefix.size())));
        return;
    }
    if (!command.empty()) {
        managed.runCommand(fromUtf8(command));
        return;
    }
    throw ui::SessionError("у кнопки \"" + text(name()) + "\" нет команды");
}

void ManagedElement::userSelectRow(const nlohmann::json& row) {
    if (kind_ != Kind::Table) refuseAction("выбрать строку");
    requireReachable("выбрать строку");
    if (!row.is_number_integer())
        throw ui::SessionError("строку таблицы \"" + text(name()) + "\" выбирают по номеру");
    auto i = row.get<long long>();
    if (i < 0 || static_cast<size_t>(i) >= rowCount(value()))
        throw ui::SessionError("в таблице \"" + text(name()) + "\" нет строки " + row.dump());
    currentRow = Value::number(i);
    std::vector<Value> none;
    fire("ПриАктивизацииСтроки", none);
}

void ManagedElement::userAddRow() {
    if (kind_ != Kind::Table) refuseAction("добавить строку");
    requireReachable("добавить строку");
    // (Элемент, Отказ, Копирование, Родитель, Группа)
    std::vector<Value> args = {Value::boolean(false), Value::boolean(false), Value(), Value()};
    fire("ПередНачаломДобавления", args);
    if (conditionValue(args[0])) return;
    Value data = value();
    size_t at = rowCount(data);
    if (!data.isObject())
        throw ui::SessionError("таблица \"" + text(name()) + "\" не показывает данных");
    if (auto* t = dynamic_cast<ValueTableObject*>(data.asObject().get()))
        t->insertRow(at);
    else if (auto* s = dynamic_cast<TabularSectionObject*>(data.asObject().get()))
        s->insertRow(at);
    currentRow = Value::number(static_cast<int64_t>(at));
}

void ManagedElement::userStartChoice() {
    if (kind_ != Kind::Field) refuseAction("нажать кнопку выбора");
    requireReachable("нажать кнопку выбора");
    // (Элемент, ДанныеВыбора, СтандартнаяОбработка)
    std::vector<Value> args = {Value(), Value::boolean(true)};
    fire("НачалоВыбора", args);
}

nlohmann::json ManagedElement::shownValue() const {
    if (kind_ == Kind::Decoration || kind_ == Kind::Button || kind_ == Kind::Group)
        return text(title);
    if (dataPath.empty()) return nullptr;
    if (kind_ == Kind::Table) return shownRows();
    // A table's column shows a cell of each row: the table element shows them all.
    for (const FormElement* p = parent(); p; p = p->parent())
        if (p->model().kind == "Table") return nullptr;
    return text(bsl::presentation(value()));
}

// A table shows its rows: the presentations of its columns' cells.
nlohmann::json ManagedElement::shownRows() const {
    Value data = value();
    nlohmann::json rows = nlohmann::json::array();
    if (!data.isObject()) return rows;
    std::vector<Str> columns;
    shownColumns(*this, dataPath, columns);
    for (size_t i = 0; i < rowCount(data); ++i) {
        Value row = rowAt(data, i);
        nlohmann::json line = nlohmann::json::array();
        for (const Str& c : columns)
            line.push_back(text(bsl::presentation(getProperty(row.asObject(), foldName(c), c))));
        rows.push_back(std::move(line));
    }
    return rows;
}

std::optional<nlohmann::json> ManagedElement::shownChoiceList() const {
    auto* l = choiceList.isObject() ? dynamic_cast<ValueListObject*>(choiceList.asObject().get())
                                    : nullptr;
    if (!l) return std::nullopt;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& i : l->items)
        out.push_back(text(i->presentation()));
    return out;
}

// ---- Элементы, Команды --------------------------------------------------------

const ClassInfo& ManagedItemsObject::cls() {
    static ClassInfo c("ВсеЭлементыФормы", "FormAllItems");
    static bool described = [] {
        c.function<ManagedItemsObject>(
            "Найти", "Find", 1, 1, [](ManagedItemsObject& o, Interpreter&, Args a) {
                FormElement* e = o.form().findElement(bsl::presentation(a[0]));
                return e ? Value::object(e->shared_from_this()) : Value();
            });
        return true;
    }();
    (void)described;
    return c;
}

bool ManagedItemsObject::getDynamic(const Str& folded, Value& out) {
    FormElement* e = form_->findElement(folded);
    if (!e) return false;
    out = Value::object(e->shared_from_this());
    return true;
}

Value ManagedItemsObject::getIndexed(const Value& key) {
    if (key.isString()) {
        Value out;
        if (getDynamic(foldName(key.asString()), out)) return out;
        raise(u("Значение индекса не найдено (") + key.asString() + U")");
    }
    const auto& top = form_->elements();
    int64_t i = toNumber(key).toInt64().value_or(-1);
    if (i < 0 || static_cast<size_t>(i) >= top.size())
        raise("Индекс находится за границами диапазона");
    return Value::object(top[static_cast<size_t>(i)]);
}

std::unique_ptr<Iterator> ManagedItemsObject::iterate() {
    struct It : Iterator {
        std::vector<std::shared_ptr<FormElement>> items;
        size_t i = 0;
        bool next(Value& out) override {
            if (i >= items.size()) return false;
            out = Value::object(items[i++]);
            return true;
        }
    };
    auto it = std::make_unique<It>();
    it->items = form_->elements();
    return it;
}

const ClassInfo& FormCommandObject::cls() {
    static ClassInfo c("КомандаФормы", "FormCommand");
    static bool described = [] {
        using C = FormCommandObject;
        c.property<C>("Имя", "Name", [](C& o) { return Value::string(o.name); })
            .property<C>(
                "Заголовок", "Title", [](C& o) { return Value::string(o.title); },
                [](C& o, const Value& v) { o.title = bsl::presentation(v); })
            .property<C>("Действие", "Action", [](C& o) { return Value::string(o.action); });
        return true;
    }();
    (void)described;
    return c;
}

const ClassInfo& FormCommandsObject::cls() {
    static ClassInfo c("КомандыФормы", "FormCommands");
    static bool described = [] {
        c.function<FormCommandsObject>("Найти", "Find", 1, 1,
                                       [](FormCommandsObject& o, Interpreter&, Args a) {
                                           return o.command(bsl::presentation(a[0]));
                                       });
        return true;
    }();
    (void)described;
    return c;
}

Value FormCommandsObject::command(const Str& name) const {
    for (const auto& c : form_->model().commands) {
        if (foldName(fromUtf8(c.name)) != foldName(name)) continue;
        auto o = std::make_shared<FormCommandObject>();
        o->name = fromUtf8(c.name);
        o->title = fromUtf8(c.title);
        o->action = fromUtf8(c.action);
        return Value::object(o);
    }
    return {};
}

bool FormCommandsObject::getDynamic(const Str& folded, Value& out) {
    out = command(folded);
    return !out.isUndefined();
}

std::shared_ptr<FormElement> makeManagedElement(const std::shared_ptr<Form>& form,
                                                const processing::FormElement& model) {
    using K = ManagedElement::Kind;
    static const std::map<std::string, K, std::less<>> kinds = {
        {"InputField", K::Field},
        {"CheckBoxField", K::CheckBox},
        {"RadioButtonField", K::Radio},
        {"LabelField", K::LabelField},
        {"LabelDecoration", K::Decoration},
        {"PictureDecoration", K::Decoration},
        {"Button", K::Button},
        {"Table", K::Table},
        {"UsualGroup", K::Group},
        {"Popup", K::Group},
        {"CommandBar", K::Group},
        {"AutoCommandBar", K::Group},
        {"ButtonGroup", K::Group},
        {"Pages", K::Group},
        {"Page", K::Group},
        {"ColumnGroup", K::Group},
    };
    auto it = kinds.find(model.kind);
    if (it == kinds.end())
        raise(u("Неизвестный вид элемента управляемой формы (") + fromUtf8(model.kind) + U": " +
              fromUtf8(model.name) + U")");
    return std::make_shared<ManagedElement>(form, model, it->second);
}

} // namespace bsl::forms::managed
