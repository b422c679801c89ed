#include "platform/forms/dialog/dialog_controls.h"

#include <map>

#include "bsl/core/conversions.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/typed_input.h"
#include "platform/ui/scripted_user.h"

namespace bsl::forms::dialog {

namespace {

using C = DialogControl;

C::Kind kindOf(const std::string& kind) {
    static const std::map<std::string, C::Kind> kinds = {
        {"Надпись", C::Kind::Label},
        {"Кнопка", C::Kind::Button},
        {"Поле", C::Kind::Edit},
        {"Флажок", C::Kind::CheckBox},
        {"ПолеСоСписком", C::Kind::ComboBox},
        {"Список", C::Kind::ListBox},
        {"ТаблицаЗначений", C::Kind::ValueTable},
        {"РамкаГруппы", C::Kind::GroupFrame},
    };
    auto it = kinds.find(kind);
    if (it == kinds.end()) raise(u("Неизвестный элемент диалога (") + fromUtf8(kind) + U")");
    return it->second;
}

Str rightTrimmed(Str s) {
    while (!s.empty() && isBlank(s.back()))
        s.pop_back();
    return s;
}

Value flagValue(bool on) {
    return Value::number(Decimal(on ? 1 : 0));
}

bool flagArg(Args a, size_t i) {
    return numArg(a, i) != Decimal(0);
}

// 7.7 gives a colour as one number, R + 256 G + 65536 B.
int64_t rgbNumber(int64_t r, int64_t g, int64_t b) {
    auto part = [](int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    return part(r) + 256 * part(g) + 65536 * part(b);
}

} // namespace

nlohmann::json shownRows(const ValueTableObject& table) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : table.rows) {
        nlohmann::json line = nlohmann::json::array();
        for (const Value& v : row->values)
            line.push_back(toUtf8(rightTrimmed(bsl::presentation(v))));
        rows.push_back(std::move(line));
    }
    return rows;
}

DialogControl::DialogControl(std::weak_ptr<Form> form, const processing::FormElement& model)
    : FormElement(std::move(form), model), kind_(kindOf(model.kind)) {
    auto it = model.properties.find("Слой");
    if (it != model.properties.end()) layer_ = fromUtf8(it->second);
}

const ClassInfo& DialogControl::cls() {
    static ClassInfo c("ЭлементДиалога", "DialogControl");
    static bool described = [] {
        // Each setting answers what it was; without an argument it only reads.
        c.function<C>("Доступность", "Enabled", 0, 1,
                      [](C& e, Interpreter&, Args a) {
                          Value before = flagValue(e.enabled);
                          if (given(a, 0)) e.enabled = flagArg(a, 0);
                          return before;
                      })
            .function<C>("Видимость", "Visible", 0, 1,
                         [](C& e, Interpreter&, Args a) {
                             Value before = flagValue(e.visible);
                             if (given(a, 0)) e.visible = flagArg(a, 0);
                             return before;
                         })
            .function<C>("Заголовок", "Caption", 0, 1,
                         [](C& e, Interpreter&, Args a) {
                             Value before = Value::string(e.title);
                             if (given(a, 0)) {
                                 e.title = bsl::presentation(a[0]);
                                 e.shown();
                             }
                             return before;
                         })
            .function<C>("Цвет", "Color", 0, 3, [](C& e, Interpreter&, Args a) {
                Value before = Value::number(Decimal(e.color.value_or(0)));
                if (a.size() == 3)
                    e.color = rgbNumber(intArg(a, 0), intArg(a, 1), intArg(a, 2));
                else if (a.size() == 1)
                    e.color = intArg(a, 0);
                else if (!a.empty())
                    raise("Недостаточно фактических параметров");
                if (!a.empty()) e.shown();
                return before;
            });
        return true;
    }();
    (void)described;
    return c;
}

Str DialogControl::shownText() const {
    if (!dataPath.empty()) return rightTrimmed(bsl::presentation(value()));
    return title;
}

void DialogControl::shown() {
    if (kind_ != Kind::Label) return;
    nlohmann::json rgb = nullptr;
    if (color) rgb = {*color & 255, (*color >> 8) & 255, (*color >> 16) & 255};
    dialog().labelShown(*this, shownText(), rgb);
}

ValueListObject* DialogControl::list() const {
    Value v = value();
    return v.isObject() ? dynamic_cast<ValueListObject*>(v.asObject().get()) : nullptr;
}

ValueTableObject* DialogControl::table() const {
    Value v = value();
    return v.isObject() ? dynamic_cast<ValueTableObject*>(v.asObject().get()) : nullptr;
}

void DialogControl::runProperty(const char* formulaKey) {
    auto it = model().properties.find(formulaKey);
    if (it == model().properties.end() || it->second.empty()) return;
    dialog().runFormula(fromUtf8(it->second));
}

void DialogControl::change(const Value& v) {
    Value before = value();
    setValue(v);
    if (!valuesEqual(before, value())) {
        dialog().attributeChanged(foldName(dataPath));
        runProperty("ПриИзменении");
    }
}

void DialogControl::userType(const Str& text) {
    if (kind_ != Kind::Edit) refuseAction("ввести текст");
    requireReachable("ввести текст");
    bool multiline = model().properties.count("Многострочное") > 0;
    if (!multiline && text.find_first_of(U"\r\n") != Str::npos)
        throw ui::SessionError("в однострочное поле \"" + toUtf8(name()) +
                               "\" нельзя ввести перевод строки");
    change(readTyped(*this, value(), text));
}

void DialogControl::userSetFlag(bool on) {
    if (kind_ != Kind::CheckBox) refuseAction("установить флажок");
    requireReachable("установить флажок");
    change(flagValue(on));
    runProperty("Формула");
}

void DialogControl::userPress() {
    if (kind_ != Kind::Button) refuseAction("нажать");
    requireReachable("нажать");
    runProperty("Формула");
}

size_t DialogControl::rowOf(const nlohmann::json& row, size_t count,
                            const std::vector<Str>& shown) const {
    if (row.is_object() && row.contains("index") && row["index"].is_number_integer()) {
        auto i = row["index"].get<int64_t>();
        if (i < 0 || static_cast<size_t>(i) >= count)
            throw ui::SessionError("в \"" + toUtf8(name()) + "\" нет строки с индексом " +
                                   std::to_string(i));
        return static_cast<size_t>(i);
    }
    if (row.is_string())
        for (size_t i = 0; i < shown.size(); ++i)
            if (toUtf8(shown[i]) == row.get<std::string>()) return i;
    throw ui::SessionError("в \"" + toUtf8(name()) + "\" нет строки " + row.dump());
}

void DialogControl::userChoose(const nlohmann::json& item) {
    if (kind_ == Kind::ValueTable) {
        userSelectRow(item);
        runProperty("Формула");
        return;
    }
    if (kind_ != Kind::ComboBox && kind_ != Kind::ListBox) refuseAction("выбрать значение");
    requireReachable("выбрать значение");
    ValueListObject* l = list();
    if (!l) throw ui::SessionError("в \"" + toUtf8(name()) + "\" нет списка значений");
    std::vector<Str> shown;
    for (const auto& i : l->items)
        shown.push_back(i->presentation());
    size_t at = rowOf(item, l->items.size(), shown) + 1;
    bool changed = l->currentRow != at;
    l->currentRow = at;
    if (changed) runProperty("ПриИзменении");
    runProperty("Формула");
}

void DialogControl::userSelectRow(const nlohmann::json& row) {
    if (kind_ == Kind::ComboBox || kind_ == Kind::ListBox) {
        userChoose(row);
        return;
    }
    if (kind_ != Kind::ValueTable) refuseAction("выбрать строку");
    requireReachable("выбрать строку");
    ValueTableObject* t = table();
    if (!t) throw ui::SessionError("в \"" + toUtf8(name()) + "\" нет таблицы значений");
    std::vector<Str> firstCells;
    for (const auto& r : t->rows)
        firstCells.push_back(r->values.empty() ? Str()
                                               : rightTrimmed(bsl::presentation(r->values[0])));
    t->currentRow = rowOf(row, t->rows.size(), firstCells) + 1;
}

void DialogControl::userChooseCell(const nlohmann::json& row, const Str& column) {
    if (kind_ != Kind::ValueTable) refuseAction("выбрать ячейку");
    userSelectRow(row);
    ValueTableObject* t = table();
    int at = t->findColumn(foldName(column));
    if (at < 0)
        throw ui::SessionError("в таблице \"" + toUtf8(name()) + "\" нет колонки \"" +
                               toUtf8(column) + "\"");
    t->currentColumn = static_cast<size_t>(at) + 1;
    runProperty("Формула");
}

nlohmann::json DialogControl::shownValue() const {
    switch (kind_) {
    case Kind::Label:
        return dataPath.empty() ? nlohmann::json(nullptr) : nlohmann::json(toUtf8(shownText()));
    case Kind::Edit:
    case Kind::CheckBox:
        return toUtf8(rightTrimmed(bsl::presentation(value())));
    case Kind::ComboBox:
    case Kind::ListBox: {
        ValueListObject* l = list();
        if (!l || l->currentRow == 0 || l->currentRow > l->items.size()) return nullptr;
        return toUtf8(l->items[l->currentRow - 1]->presentation());
    }
    case Kind::ValueTable: {
        ValueTableObject* t = table();
        if (!t) return nullptr;
        nlohmann::json columns = nlohmann::json::array();
        for (const auto& c : t->columns)
            columns.push_back(toUtf8(c->data.name));
        return {{"columns", columns},
                {"rows", shownRows(*t)},
                {"currentRow", t->currentRow},
                {"currentColumn", t->currentColumn}};
    }
    case Kind::Button:
    case Kind::GroupFrame:
        return nullptr;
    }
    return nullptr;
}

std::optional<nlohmann::json> DialogControl::shownChoiceList() const {
    if (kind_ != Kind::ComboBox && kind_ != Kind::ListBox) return std::nullopt;
    nlohmann::json items = nlohmann::json::array();
    if (ValueListObject* l = list())
        for (const auto& i : l->items)
            items.push_back(toUtf8(i->presentation()));
    return items;
}

} // namespace bsl::forms::dialog
