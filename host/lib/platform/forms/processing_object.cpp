#include "platform/forms/processing_object.h"

#include <algorithm>
#include <map>

#include "bsl/core/conversions.h"
#include "bsl/lang/nodes.h"
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/form.h"
#include "platform/forms/typed_value.h"
#include "platform/forms/session_windows.h"

namespace bsl::forms {

namespace {

// The processing file's name as the Windows platform gives it: the scripts
// cut the folder off at the last "\" to find the add-in beside the file, and
// the file services read "\" as a separator.
Str windowsForm(const std::filesystem::path& file) {
    std::string text = file.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return fromUtf8(text);
}

using S = TabularSectionObject;
using R = TabularRowObject;
using P = ProcessingObject;

// One class per processing ("ВнешняяОбработкаОбъект.<Имя>"), kept for the
// interpreter's lifetime since compiled modules point at it.
struct ProcessingClasses {
    std::map<Str, std::unique_ptr<ClassInfo>> byName; // folded processing name
};

void describeProcessing(ClassInfo& c) {
    c.property<P>("ЭтотОбъект", "ThisObject",
                  [](P& o) { return Value::object(o.shared_from_this()); })
        .property<P>("ИспользуемоеИмяФайла", "UsedFileName",
                     [](P& o) { return Value::string(windowsForm(o.fileName())); })
        .function<P>("ПолучитьФорму", "GetForm", 1, 3, [](P& o, Interpreter&, Args a) {
            Value owner = a.size() > 1 ? a[1] : Value();
            Value key = a.size() > 2 ? a[2] : Value();
            return Value::object(o.getForm(strArg(a, 0), owner, key));
        });
}

const ClassInfo& processingClass(Interpreter& in, const processing::Processing& model) {
    auto* classes = in.services().find<ProcessingClasses>();
    if (!classes) {
        in.services().provide(std::make_shared<ProcessingClasses>());
        classes = in.services().find<ProcessingClasses>();
    }
    auto& slot = classes->byName[foldName(fromUtf8(model.name))];
    if (!slot) {
        slot =
            std::make_unique<ClassInfo>(toUtf8(u("ВнешняяОбработкаОбъект.") + fromUtf8(model.name)),
                                        "ExternalDataProcessorObject." + model.name);
        describeProcessing(*slot);
    }
    return *slot;
}

std::vector<Value> defaultRow(Interpreter& in, const processing::TabularSection& model) {
    std::vector<Value> values;
    values.reserve(model.columns.size());
    for (const auto& c : model.columns)
        values.push_back(defaultValue(in, c.type));
    return values;
}

// Columns named by a text "А, Б" (all when empty).
std::vector<size_t> columnList(const S& s, const Value& names) {
    std::vector<size_t> out;
    Str text = names.isUndefined() ? Str() : bsl::presentation(names);
    if (text.empty()) {
        for (size_t i = 0; i < s.model().columns.size(); ++i)
            out.push_back(i);
        return out;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(U',', start);
        Str part = text.substr(start, comma == Str::npos ? Str::npos : comma - start);
        size_t b = 0, e = part.size();
        while (b < e && isBlank(part[b]))
            ++b;
        while (e > b && isBlank(part[e - 1]))
            --e;
        part = part.substr(b, e - b);
        int i = s.findColumn(foldName(part));
        if (i < 0) raise(u("Колонка не найдена (") + part + U")");
        out.push_back(static_cast<size_t>(i));
        if (comma == Str::npos) break;
        start = comma + 1;
    }
    return out;
}

Value unload(S& s, const std::vector<std::shared_ptr<R>>& rows, const Value& columns) {
    std::vector<size_t> cols = columnList(s, columns);
    Value table = makeValueTable();
    auto& t = static_cast<ValueTableObject&>(*table.asObject());
    bool withNumber = columns.isUndefined() || bsl::presentation(columns).empty();
    if (withNumber) t.addColumn(u("НомерСтроки"), t.columns.size());
    for (size_t c : cols)
        t.addColumn(fromUtf8(s.model().columns[c].name), t.columns.size());
    for (const auto& r : rows) {
        auto row = t.insertRow(t.rows.size());
        size_t at = 0;
        if (withNumber) {
            size_t index = 0;
            while (index < s.rows.size() && s.rows[index] != r)
                ++index;
            row->values[at++] = num(static_cast<int64_t>(index + 1));
        }
        for (size_t c : cols)
            row->values[at++] = r->values()[c];
    }
    return table;
}

bool rowMatches(R& row, const StructureObject& filter, const S& s) {
    for (size_t k = 0; k < filter.keys.size(); ++k) {
        int c = s.findColumn(foldName(filter.keys[k]));
        if (c < 0) raise(u("Колонка не найдена (") + filter.keys[k] + U")");
        if (!valuesEqual(row.values()[static_cast<size_t>(c)], filter.values[k])) return false;
    }
    return true;
}

} // namespace

// ---- rows ---------------------------------------------------------------

const ClassInfo& TabularRowObject::cls() {
    static ClassInfo c("ТабличнаяЧастьСтрока", "TabularSectionRow");
    static bool described = [] {
        c.property<R>("НомерСтроки", "LineNumber", [](R& r) {
            auto s = r.section();
            for (size_t i = 0; i < s->rows.size(); ++i)
                if (s->rows[i].get() == &r) return num(static_cast<int64_t>(i + 1));
            raise("Строка не принадлежит табличной части");
        });
        c.function<R>("Владелец", "Owner", 0, 0,
                      [](R& r, Interpreter&, Args) { return Value::object(r.section()); });
        return true;
    }();
    (void)described;
    return c;
}

std::shared_ptr<TabularSectionObject> TabularRowObject::section() const {
    auto s = section_.lock();
    if (!s) raise("Строка табличной части удалена");
    return s;
}

bool TabularRowObject::getDynamic(const Str& folded, Value& out) {
    auto s = section_.lock();
    if (!s) return false;
    int i = s->findColumn(folded);
    if (i < 0) return false;
    out = values_[static_cast<size_t>(i)];
    return true;
}

bool TabularRowObject::setDynamic(const Str& folded, const Value& value) {
    auto s = section_.lock();
    if (!s) return false;
    int i = s->findColumn(folded);
    if (i < 0) return false;
    values_[static_cast<size_t>(i)] =
        adjustValue(s->interpreter(), s->model().columns[static_cast<size_t>(i)].type, value);
    return true;
}

// ---- sections -----------------------------------------------------------

const ClassInfo& TabularSectionObject::cls() {
    static ClassInfo c("ТабличнаяЧасть", "TabularSection");
    static bool described = [] {
        c.function<S>(
             "Добавить", "Add", 0, 0,
             [](S& s, Interpreter&, Args) { return Value::object(s.insertRow(s.rows.size())); })
            .function<S>("Вставить", "Insert", 1, 1,
                         [](S& s, Interpreter&, Args a) {
                             auto at = numArg(a, 0).truncate().toInt64();
                             if (!at || *at < 0 || static_cast<size_t>(*at) > s.rows.size())
                                 raise("Индекс находится за границами диапазона");
                             return Value::object(s.insertRow(static_cast<size_t>(*at)));
                         })
            .procedure<S>("Удалить", "Delete", 1, 1,
                          [](S& s, Interpreter&, Args a) { s.removeRow(s.rowIndex(a[0])); })
            .procedure<S>("Очистить", "Clear", 0, 0, [](S& s, Interpreter&, Args) { s.clear(); })
            .function<S>(
                "Количество", "Count", 0, 0,
                [](S& s, Interpreter&, Args) { return num(static_cast<int64_t>(s.rows.size())); })
            .function<S>("Получить", "Get", 1, 1,
                         [](S& s, Interpreter&, Args a) { return s.getIndexed(a[0]); })
            .function<S>("Индекс", "IndexOf", 1, 1,
                         [](S& s, Interpreter&, Args a) {
                             for (size_t i = 0; i < s.rows.size(); ++i)
                                 if (a[0].isObject() && a[0].asObject() == s.rows[i])
                                     return num(static_cast<int64_t>(i));
                             return num(-1);
                         })
            .function<S>("Найти", "Find", 1, 2,
                         [](S& s, Interpreter&, Args a) {
                             std::vector<size_t> cols =
                                 columnList(s, a.size() > 1 ? a[1] : Value());
                             for (const auto& r : s.rows)
                                 for (size_t col : cols)
                                     if (valuesEqual(r->values()[col], a[0]))
                                         return Value::object(r);
                             return Value();
                         })
            .function<S>("НайтиСтроки", "FindRows", 1, 1,
                         [](S& s, Interpreter&, Args a) {
                             auto& filter = objectArg<StructureObject>(a, 0);
                             std::vector<Value> found;
                             for (const auto& r : s.rows)
                                 if (rowMatches(*r, filter, s)) found.push_back(Value::object(r));
                             return makeArray(std::move(found));
                         })
            .function<S>("Итог", "Total", 1, 1,
                         [](S& s, Interpreter&, Args a) {
                             int col = s.findColumn(foldName(strArg(a, 0)));
                             if (col < 0) raise(u("Колонка не найдена (") + strArg(a, 0) + U")");
                             Decimal total;
                             for (const auto& r : s.rows) {
                                 const Value& v = r->values()[static_cast<size_t>(col)];
                                 if (v.isNumber()) total = total + v.asNumber();
                             }
                             return Value::number(total);
                         })
            .function<S>("Выгрузить", "Unload", 0, 2,
                         [](S& s, Interpreter&, Args a) {
                             std::vector<std::shared_ptr<R>> rows = s.rows;
                             if (given(a, 0)) {
                                 rows.clear();
                                 for (const Value& v : arrayItems(a[0]))
                                     rows.push_back(s.rows[s.rowIndex(v)]);
                             }
                             return unload(s, rows, a.size() > 1 ? a[1] : Value());
                         })
            .procedure<S>(
                "Загрузить", "Load", 1, 1,
                [](S& s, Interpreter&, Args a) {
                    auto& t = objectArg<ValueTableObject>(a, 0);
                    s.clear();
                    for (const auto& row : t.rows) {
                        auto r = s.insertRow(s.rows.size());
                        for (size_t col = 0; col < s.model().columns.size(); ++col) {
                            int tc = t.findColumn(foldName(fromUtf8(s.model().columns[col].name)));
                            if (tc >= 0)
                                r->values()[col] =
                                    adjustValue(s.interpreter(), s.model().columns[col].type,
                                                row->values[static_cast<size_t>(tc)]);
                        }
                    }
                })
            .function<S>("ВыгрузитьКолонку", "UnloadColumn", 1, 1, [](S& s, Interpreter&, Args a) {
                size_t col = columnList(s, a[0]).front();
                std::vector<Value> out;
                for (const auto& r : s.rows)
                    out.push_back(r->values()[col]);
                return makeArray(std::move(out));
            });
        return true;
    }();
    (void)described;
    return c;
}

int TabularSectionObject::findColumn(const Str& folded) const {
    for (size_t i = 0; i < model_.columns.size(); ++i)
        if (foldName(fromUtf8(model_.columns[i].name)) == folded) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<TabularRowObject> TabularSectionObject::insertRow(size_t at) {
    in_.checkSize(rows.size() + 1);
    auto row = std::make_shared<R>(std::static_pointer_cast<S>(shared_from_this()),
                                   defaultRow(in_, model_));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
    return row;
}

size_t TabularSectionObject::rowIndex(const Value& v) const {
    if (v.isObject()) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (v.asObject() == rows[i]) return i;
        raise("Строка не принадлежит табличной части");
    }
    if (!v.isNumber()) badArgument(0);
    auto i = v.asNumber().truncate().toInt64();
    if (!i || *i < 0 || static_cast<size_t>(*i) >= rows.size())
        raise("Индекс находится за границами диапазона");
    return static_cast<size_t>(*i);
}

void TabularSectionObject::removeRow(size_t at) {
    rows[at]->detach();
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
}

void TabularSectionObject::clear() {
    for (auto& r : rows)
        r->detach();
    rows.clear();
}

Value TabularSectionObject::getIndexed(const Value& key) {
    return Value::object(rows[rowIndex(key)]);
}

std::unique_ptr<Iterator> TabularSectionObject::iterate() {
    return makeIterator(std::static_pointer_cast<S>(shared_from_this()),
                        [](S& s, size_t i, Value& out) {
                            if (i >= s.rows.size()) return false;
                            out = Value::object(s.rows[i]);
                            return true;
                        });
}

// ---- the processing -----------------------------------------------------

ProcessingObject::ProcessingObject(Interpreter& in,
                                   std::shared_ptr<const processing::Processing> model,
                                   const ClassInfo& cls, std::filesystem::path fileName)
    : in_(in), model_(std::move(model)), cls_(cls), fileName_(std::move(fileName)) {}

ProcessingObject::~ProcessingObject() = default;

std::shared_ptr<ProcessingObject>
ProcessingObject::load(Interpreter& in, std::shared_ptr<const processing::Processing> model,
                       std::filesystem::path fileName) {
    if (fileName.empty()) fileName = model->rootFile.parent_path() / (model->name + ".epf");
    const ClassInfo& cls = processingClass(in, *model);
    auto object = std::make_shared<P>(in, model, cls, std::move(fileName));
    windows(in).track(object);
    for (const auto& a : object->model_->attributes)
        object->attributes_.push_back(defaultValue(in, a.type));
    for (const auto& t : object->model_->tabularSections)
        object->sections_.push_back(std::make_shared<S>(in, t));
    if (!object->model_->objectModuleText.empty()) {
        CompileOptions options;
        // The shape lists the exported methods only once the module is known,
        // so the module sees the attributes and sections through it.
        ContextShape shape(cls);
        for (const auto& a : object->model_->attributes)
            shape.addProperty(foldName(fromUtf8(a.name)));
        for (const auto& t : object->model_->tabularSections)
            shape.addProperty(foldName(fromUtf8(t.name)));
        options.contexts.push_back(shape);
        auto module = in.compile(fromUtf8(object->model_->objectModuleText),
                                 u("ВнешняяОбработка.") + fromUtf8(object->model_->name) +
                                     u(".МодульОбъекта"),
                                 std::move(options));
        object->module_ = in.instantiate(module, {object});
        in.run(*object->module_);
    }
    return object;
}

bool ProcessingObject::attribute(const Str& folded, Value& out) const {
    for (size_t i = 0; i < model_->attributes.size(); ++i)
        if (foldName(fromUtf8(model_->attributes[i].name)) == folded) {
            out = attributes_[i];
            return true;
        }
    for (size_t i = 0; i < model_->tabularSections.size(); ++i)
        if (foldName(fromUtf8(model_->tabularSections[i].name)) == folded) {
            out = Value::object(sections_[i]);
            return true;
        }
    return false;
}

bool ProcessingObject::setAttribute(const Str& folded, const Value& value) {
    for (size_t i = 0; i < model_->attributes.size(); ++i)
        if (foldName(fromUtf8(model_->attributes[i].name)) == folded) {
            attributes_[i] = adjustValue(in_, model_->attributes[i].type, value);
            return true;
        }
    for (size_t i = 0; i < model_->tabularSections.size(); ++i)
        if (foldName(fromUtf8(model_->tabularSections[i].name)) == folded)
            raise(u("Поле объекта недоступно для записи (") +
                  fromUtf8(model_->tabularSections[i].name) + U")");
    return false;
}

std::shared_ptr<TabularSectionObject> ProcessingObject::tabularSection(const Str& folded) const {
    for (size_t i = 0; i < model_->tabularSections.size(); ++i)
        if (foldName(fromUtf8(model_->tabularSections[i].name)) == folded) return sections_[i];
    return nullptr;
}

bool ProcessingObject::getDynamic(const Str& folded, Value& out) {
    if (attribute(folded, out)) return true;
    if (const Value* v = exportedVariable(folded)) {
        out = *v;
        return true;
    }
    return false;
}

bool ProcessingObject::setDynamic(const Str& folded, const Value& value) {
    if (setAttribute(folded, value)) return true;
    if (Value* v = exportedVariable(folded)) {
        *v = value;
        return true;
    }
    return false;
}

Value* ProcessingObject::exportedVariable(const Str& folded) const {
    if (!module_) return nullptr;
    const Module& m = module_->module();
    int i = m.findVariable(folded);
    if (i < 0 || !m.variableExported[static_cast<size_t>(i)]) return nullptr;
    return &module_->variable(static_cast<size_t>(i));
}

const MethodDef* ProcessingObject::findDynamicMethod(const Str& folded) {
    if (!module_) return nullptr;
    const Method* m = module_->module().findMethod(folded);
    if (!m || !m->exported) return nullptr;
    for (const auto& def : exported_)
        if (foldName(def->nameRu) == folded) return def.get();
    auto def = memberOfMethod(*m);
    Str name = m->name;
    def->call = [name](Object& o, Interpreter& in, Args a) {
        auto& self = static_cast<P&>(o);
        if (!self.module_) raise(u("Метод объекта не обнаружен (") + name + U")");
        std::vector<Value> args(a.begin(), a.end());
        Value result = in.call(*self.module_, name, args);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = args[i];
        return result;
    };
    exported_.push_back(std::move(def));
    return exported_.back().get();
}

ContextShape ProcessingObject::shape() const {
    ContextShape shape(cls_);
    for (const auto& a : model_->attributes)
        shape.addProperty(foldName(fromUtf8(a.name)));
    for (const auto& t : model_->tabularSections)
        shape.addProperty(foldName(fromUtf8(t.name)));
    if (module_) {
        const Module& module = module_->module();
        for (const auto& m : module.methods)
            if (m->exported) shape.addMethod(foldName(m->name));
        for (size_t i = 0; i < module.variableNames.size(); ++i)
            if (module.variableExported[i]) shape.addProperty(foldName(module.variableNames[i]));
    }
    return shape;
}

std::shared_ptr<Form> ProcessingObject::getForm(const Str& name, const Value& owner,
                                                const Value& uniqueKey, const Value& parameters) {
    const processing::Form* model = model_->findForm(toUtf8(name));
    if (!model) raise(u("Форма не найдена (") + name + U")");
    Windows& w = windows(in_);
    if (!uniqueKey.isUndefined())
        for (const auto& f : w.open())
            if (&f->model() == model && f->sharedObject().get() == this &&
                valuesEqual(f->uniqueKey, uniqueKey))
                return f;
    return w.makeForm(in_, *model, std::static_pointer_cast<P>(shared_from_this()),
                      [&](Form& form) {
                          if (owner.isObject()) form.owner = owner.asObject();
                          form.uniqueKey = uniqueKey;
                          form.applyParameters(parameters);
                      });
}

std::shared_ptr<Form> ProcessingObject::mainForm() {
    std::string name = model_->defaultForm;
    if (windows(in_).clientMode == ClientMode::Managed && !model_->defaultManagedForm.empty())
        name = model_->defaultManagedForm;
    if (name.empty() && !model_->forms.empty()) name = model_->forms.front().name;
    if (name.empty()) raise("У обработки нет основной формы");
    return getForm(fromUtf8(name));
}

ui::ProcedureHost::Found ProcessingObject::findProcedure(const Str& name) const {
    if (!module_) return Found::Missing;
    const Method* m = module_->module().findMethod(foldName(name));
    if (!m) return Found::Missing;
    return m->exported ? Found::Exported : Found::Private;
}

Value ProcessingObject::callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) {
    if (!module_) raise(u("Метод объекта не обнаружен (") + name + U")");
    auto keep = module_;
    return in.call(*keep, name, args);
}

void ProcessingObject::release() {
    module_.reset();
    exported_.clear();
    attributes_.clear();
    for (auto& s : sections_)
        s->clear();
    sections_.clear();
}

} // namespace bsl::forms
