// Массив, Структура, Соответствие and the ordering shared by the sorts.
#include "bsl/stdlib/collections.h"

#include <algorithm>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

[[noreturn]] void outOfRange() {
    raise("Индекс находится за границами диапазона");
}

bool validKey(const Str& key) {
    if (key.empty() || !isLetter(key[0])) return false;
    for (char32_t c : key)
        if (!isLetter(c) && !isDigit(c)) return false;
    return true;
}

Str trimmed(const Str& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// ---- Массив --------------------------------------------------------------

size_t ArrayObject::checkedIndex(const Value& key, bool allowEnd) const {
    if (!key.isNumber()) badArgument(0);
    auto i = key.asNumber().truncate().toInt64();
    size_t limit = items.size() + (allowEnd ? 1 : 0);
    if (!i || *i < 0 || static_cast<size_t>(*i) >= limit) outOfRange();
    return static_cast<size_t>(*i);
}

Value ArrayObject::getIndexed(const Value& key) {
    return items[checkedIndex(key)];
}
void ArrayObject::setIndexed(const Value& key, const Value& value) {
    items[checkedIndex(key)] = value;
}

std::unique_ptr<Iterator> ArrayObject::iterate() {
    return makeIterator(std::static_pointer_cast<ArrayObject>(shared_from_this()),
                        [](ArrayObject& a, size_t i, Value& out) {
                            if (i >= a.items.size()) return false;
                            out = a.items[i];
                            return true;
                        });
}

const ClassInfo& ArrayObject::cls() {
    static ClassInfo c("Массив", "Array");
    static bool described = [] {
        using A = ArrayObject;
        c.procedure<A>("Добавить", "Add", 0, 1,
                       [](A& a, Interpreter& host, Args x) {
                           host.checkSize(a.items.size() + 1);
                           a.items.push_back(x.empty() ? Value() : x[0]);
                       })
            .procedure<A>("Вставить", "Insert", 1, 2,
                          [](A& a, Interpreter& host, Args x) {
                              size_t i = a.checkedIndex(x[0], true);
                              host.checkSize(a.items.size() + 1);
                              a.items.insert(a.items.begin() + static_cast<std::ptrdiff_t>(i),
                                             x.size() > 1 ? x[1] : Value());
                          })
            .procedure<A>("Удалить", "Delete", 1, 1,
                          [](A& a, Interpreter&, Args x) {
                              size_t i = a.checkedIndex(x[0]);
                              a.items.erase(a.items.begin() + static_cast<std::ptrdiff_t>(i));
                          })
            .function<A>(
                "Количество", "Count", 0, 0,
                [](A& a, Interpreter&, Args) { return num(static_cast<int64_t>(a.items.size())); })
            .function<A>("ВГраница", "UBound", 0, 0,
                         [](A& a, Interpreter&, Args) {
                             return num(static_cast<int64_t>(a.items.size()) - 1);
                         })
            .function<A>("Найти", "Find", 1, 1,
                         [](A& a, Interpreter&, Args x) {
                             for (size_t i = 0; i < a.items.size(); ++i)
                                 if (valuesEqual(a.items[i], x[0]))
                                     return num(static_cast<int64_t>(i));
                             return Value();
                         })
            .procedure<A>("Очистить", "Clear", 0, 0,
                          [](A& a, Interpreter&, Args) { a.items.clear(); })
            .function<A>("Получить", "Get", 1, 1,
                         [](A& a, Interpreter&, Args x) { return a.getIndexed(x[0]); })
            .procedure<A>("Установить", "Set", 2, 2,
                          [](A& a, Interpreter&, Args x) { a.setIndexed(x[0], x[1]); });
        return true;
    }();
    (void)described;
    return c;
}

Value makeArray(std::vector<Value> items) {
    auto a = std::make_shared<ArrayObject>();
    a->items = std::move(items);
    return Value::object(a);
}

const std::vector<Value>& arrayItems(const Value& v) {
    if (v.isObject())
        if (auto* a = dynamic_cast<ArrayObject*>(v.asObject().get())) return a->items;
    badArgument(0);
}

// ---- КлючИЗначение -------------------------------------------------------

const ClassInfo& KeyValueObject::cls() {
    static ClassInfo c("КлючИЗначение", "KeyAndValue");
    static bool described = [] {
        c.property<KeyValueObject>("Ключ", "Key", [](KeyValueObject& o) {
             return o.key;
         }).property<KeyValueObject>("Значение", "Value", [](KeyValueObject& o) {
            return o.value;
        });
        return true;
    }();
    (void)described;
    return c;
}

// ---- Структура -----------------------------------------------------------

namespace {

// Compares without folding either side into a new string: structures are
// looked up on every property access.
bool sameIgnoringCase(StrView a, StrView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && toUpper(a[i]) != toUpper(b[i])) return false;
    return true;
}

} // namespace

int StructureObject::find(const Str& folded) const {
    if (keys.size() <= kLinearKeys) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (sameIgnoringCase(keys[i], folded)) return static_cast<int>(i);
        return -1;
    }
    auto it = index_.find(folded);
    return it == index_.end() ? -1 : it->second;
}

void StructureObject::insert(const Str& key, Value value) {
    if (!validKey(key)) raise("Задано неправильное имя атрибута структуры");
    // The search in order ignores case itself; the index wants the folded key.
    int i = keys.size() <= kLinearKeys ? find(key) : find(foldName(key));
    if (i >= 0) {
        values[static_cast<size_t>(i)] = std::move(value);
        return;
    }
    keys.push_back(key);
    values.push_back(std::move(value));
    if (keys.size() > kLinearKeys + 1)
        index_.emplace(foldName(key), static_cast<int>(keys.size() - 1));
    else if (keys.size() == kLinearKeys + 1)
        reindex();
}

bool StructureObject::remove(const Str& key) {
    int i = find(foldName(key));
    if (i < 0) return false;
    keys.erase(keys.begin() + i);
    values.erase(values.begin() + i);
    reindex();
    return true;
}

void StructureObject::reindex() {
    index_.clear();
    if (keys.size() <= kLinearKeys) return;
    for (size_t i = 0; i < keys.size(); ++i)
        index_.emplace(foldName(keys[i]), static_cast<int>(i));
}

bool StructureObject::getDynamic(const Str& folded, Value& out) {
    int i = find(folded);
    if (i < 0) return false;
    out = values[static_cast<size_t>(i)];
    return true;
}

bool StructureObject::setDynamic(const Str& folded, const Value& value) {
    int i = find(folded);
    if (i < 0) return false;
    values[static_cast<size_t>(i)] = value;
    return true;
}

Value StructureObject::getIndexed(const Value& key) {
    Str k = bsl::presentation(key);
    Value out;
    if (!getDynamic(foldName(k), out)) raise(u("Поле объекта не обнаружено (") + k + U")");
    return out;
}

void StructureObject::setIndexed(const Value& key, const Value& value) {
    Str k = bsl::presentation(key);
    if (!setDynamic(foldName(k), value)) raise(u("Поле объекта не обнаружено (") + k + U")");
}

std::unique_ptr<Iterator> StructureObject::iterate() {
    return makeIterator(std::static_pointer_cast<StructureObject>(shared_from_this()),
                        [](StructureObject& s, size_t i, Value& out) {
                            if (i >= s.keys.size()) return false;
                            out = Value::object(std::make_shared<KeyValueObject>(
                                Value::string(s.keys[i]), s.values[i]));
                            return true;
                        });
}

const ClassInfo& StructureObject::cls() {
    static ClassInfo c("Структура", "Structure");
    static bool described = [] {
        using S = StructureObject;
        c.procedure<S>("Вставить", "Insert", 1, 2,
                       [](S& s, Interpreter& host, Args x) {
                           host.checkSize(s.keys.size() + 1);
                           s.insert(bsl::presentation(x[0]), x.size() > 1 ? x[1] : Value());
                       })
            .procedure<S>("Удалить", "Delete", 1, 1,
                          [](S& s, Interpreter&, Args x) { s.remove(bsl::presentation(x[0])); })
            .function<S>(
                "Свойство", "Property", 1, 2,
                [](S& s, Interpreter&, Args x) {
                    Value out;
                    bool found = s.getDynamic(foldName(bsl::presentation(x[0])), out);
                    if (x.size() > 1) x[1] = out;
                    return Value::boolean(found);
                },
                /*outArgs*/ 0b10)
            .function<S>(
                "Количество", "Count", 0, 0,
                [](S& s, Interpreter&, Args) { return num(static_cast<int64_t>(s.keys.size())); })
            .procedure<S>("Очистить", "Clear", 0, 0, [](S& s, Interpreter&, Args) {
                while (!s.keys.empty())
                    s.remove(s.keys.back());
            });
        return true;
    }();
    (void)described;
    return c;
}

// ---- Соответствие --------------------------------------------------------

const Value* MapObject::find(const Value& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &values[it->second];
}

void MapObject::insert(const Value& key, Value value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        values[it->second] = std::move(value);
        return;
    }
    index_.emplace(key, keys.size());
    keys.push_back(key);
    values.push_back(std::move(value));
}

bool MapObject::remove(const Value& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    size_t i = it->second;
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
    index_.clear();
    for (size_t k = 0; k < keys.size(); ++k)
        index_.emplace(keys[k], k);
    return true;
}

Value MapObject::getIndexed(const Value& key) {
    const Value* v = find(key);
    return v ? *v : Value();
}

void MapObject::setIndexed(const Value& key, const Value& value) {
    insert(key, value);
}

std::unique_ptr<Iterator> MapObject::iterate() {
    return makeIterator(std::static_pointer_cast<MapObject>(shared_from_this()),
                        [](MapObject& m, size_t i, Value& out) {
                            if (i >= m.keys.size()) return false;
                            out = Value::object(
                                std::make_shared<KeyValueObject>(m.keys[i], m.values[i]));
                            return true;
                        });
}

const ClassInfo& MapObject::cls() {
    static ClassInfo c("Соответствие", "Map");
    static bool described = [] {
        using M = MapObject;
        c.procedure<M>("Вставить", "Insert", 1, 2,
                       [](M& m, Interpreter& host, Args x) {
                           host.checkSize(m.keys.size() + 1);
                           m.insert(x[0], x.size() > 1 ? x[1] : Value());
                       })
            .function<M>("Получить", "Get", 1, 1,
                         [](M& m, Interpreter&, Args x) { return m.getIndexed(x[0]); })
            .procedure<M>("Удалить", "Delete", 1, 1,
                          [](M& m, Interpreter&, Args x) { m.remove(x[0]); })
            .function<M>(
                "Количество", "Count", 0, 0,
                [](M& m, Interpreter&, Args) { return num(static_cast<int64_t>(m.keys.size())); })
            .procedure<M>("Очистить", "Clear", 0, 0, [](M& m, Interpreter&, Args) {
                while (!m.keys.empty())
                    m.remove(m.keys.back());
            });
        return true;
    }();
    (void)described;
    return c;
}

// ---- registration ----------------------------------------------------------

void v8::registerArray(Interpreter& in) {
    in.globals().addType(ArrayObject::cls().type(), [](Interpreter& host, Args a) {
        // Новый Массив(3) or Новый Массив(2, 3): nested arrays of Неопределено
        std::vector<size_t> sizes;
        size_t total = 1; // items of all the nested arrays together, at most maxItems
        for (size_t dim = 0; dim < a.size(); ++dim) {
            int64_t n = intArg(a, dim);
            if (n < 0) raise("Недопустимое значение параметра номер '1'");
            size_t size = static_cast<size_t>(n);
            if (size > 0 && total > host.settings().maxItems / size) raiseOutOfMemory();
            total *= size;
            host.checkSize(total);
            sizes.push_back(size);
        }
        std::function<Value(size_t)> build = [&](size_t dim) -> Value {
            auto arr = std::make_shared<ArrayObject>();
            if (dim < sizes.size()) {
                if (dim + 1 == sizes.size()) {
                    arr->items.resize(sizes[dim]);
                } else {
                    arr->items.reserve(sizes[dim]);
                    for (size_t i = 0; i < sizes[dim]; ++i)
                        arr->items.push_back(build(dim + 1));
                }
            }
            return Value::object(arr);
        };
        return build(0);
    });
}

void v8::registerStructure(Interpreter& in) {
    in.globals().addType(KeyValueObject::cls().type());
    in.globals().addType(StructureObject::cls().type(), [](Interpreter&, Args a) {
        auto s = std::make_shared<StructureObject>();
        if (!a.empty() && !a[0].isUndefined()) {
            size_t i = 1;
            Str keys = presentation(a[0]);
            size_t count = 1 + static_cast<size_t>(std::count(keys.begin(), keys.end(), U','));
            s->keys.reserve(count);
            s->values.reserve(count);
            size_t pos = 0;
            for (;;) {
                size_t comma = keys.find(U',', pos);
                Str key = trimmed(keys.substr(pos, comma == Str::npos ? Str::npos : comma - pos));
                s->insert(key, i < a.size() ? a[i] : Value());
                ++i;
                if (comma == Str::npos) break;
                pos = comma + 1;
            }
        }
        return Value::object(s);
    });
}

void v8::registerMap(Interpreter& in) {
    in.globals().addType(MapObject::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<MapObject>());
    });
}

} // namespace bsl
