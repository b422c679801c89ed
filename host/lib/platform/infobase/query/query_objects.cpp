#include "platform/infobase/query/query_objects.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/query/query_parser.h"
#include "platform/infobase/query/query_result.h"

namespace bsl::infobase {
namespace {

using query::ResultData;
using Data = std::shared_ptr<const ResultData>;

class ResultColumnObject : public Object {
public:
    ResultColumnObject(Data data, size_t index) : data_(std::move(data)), index_(index) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    Str presentation() const override { return name(); }
    const Str& name() const { return data_->columns[index_].name; }

private:
    Data data_;
    size_t index_;
};

const ClassInfo& ResultColumnObject::cls() {
    static ClassInfo c("КолонкаРезультатаЗапроса", "QueryResultColumn");
    static bool described = [] {
        c.property<ResultColumnObject>(
            "Имя", "Name", [](ResultColumnObject& o) { return Value::string(o.name()); });
        return true;
    }();
    (void)described;
    return c;
}

class ResultColumnsObject : public Object {
public:
    explicit ResultColumnsObject(Data data) : data_(std::move(data)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Value column(size_t i) const {
        return Value::object(std::make_shared<ResultColumnObject>(data_, i));
    }
    size_t count() const { return data_->columns.size(); }
    int find(const Str& folded) const { return data_->findColumn(folded); }

    Value getIndexed(const Value& key) override {
        if (key.isNumber()) {
            auto i = key.asNumber().toInt64();
            if (!i || *i < 0 || static_cast<size_t>(*i) >= count())
                raise("Индекс находится за границами диапазона");
            return column(static_cast<size_t>(*i));
        }
        int i = key.isString() ? find(foldName(key.asString())) : -1;
        if (i < 0) raise("Значение индекса не найдено");
        return column(static_cast<size_t>(i));
    }
    std::unique_ptr<Iterator> iterate() override {
        auto self = std::static_pointer_cast<ResultColumnsObject>(shared_from_this());
        return makeIterator(self, [](ResultColumnsObject& o, size_t i, Value& out) {
            if (i >= o.count()) return false;
            out = o.column(i);
            return true;
        });
    }

private:
    Data data_;
};

const ClassInfo& ResultColumnsObject::cls() {
    static ClassInfo c("КолонкиРезультатаЗапроса", "QueryResultColumns");
    static bool described = [] {
        using K = ResultColumnsObject;
        c.function<K>("Количество", "Count", 0, 0, [](K& k, Interpreter&, Args) {
             return num(static_cast<int64_t>(k.count()));
         }).function<K>("Найти", "Find", 1, 1, [](K& k, Interpreter&, Args a) {
            int i = k.find(foldName(strArg(a, 0)));
            return i < 0 ? Value() : k.column(static_cast<size_t>(i));
        });
        return true;
    }();
    (void)described;
    return c;
}

// Walks the rows; the current row's columns are properties by their aliases.
class SelectionObject : public Object {
public:
    explicit SelectionObject(Data data) : data_(std::move(data)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    bool next() {
        if (row_ < data_->rows.size()) {
            ++row_;
            return true;
        }
        row_ = data_->rows.size() + 1; // past the end until Сбросить()
        return false;
    }
    void reset() { row_ = 0; }
    size_t count() const { return data_->rows.size(); }

    Value get(size_t column) const {
        if (row_ == 0 || row_ > data_->rows.size())
            raise("Не выбрана строка выборки: вызовите Следующий()");
        return data_->value(row_ - 1, column);
    }
    Value getAt(const Value& key) const {
        if (key.isNumber()) {
            auto i = key.asNumber().toInt64();
            if (!i || *i < 0 || static_cast<size_t>(*i) >= data_->columns.size())
                raise("Индекс находится за границами диапазона");
            return get(static_cast<size_t>(*i));
        }
        int i = key.isString() ? data_->findColumn(foldName(key.asString())) : -1;
        if (i < 0) raise("Значение индекса не найдено");
        return get(static_cast<size_t>(i));
    }

    bool getDynamic(const Str& folded, Value& out) override {
        int i = data_->findColumn(folded);
        if (i < 0) return false;
        out = get(static_cast<size_t>(i));
        return true;
    }
    Value getIndexed(const Value& key) override { return getAt(key); }

private:
    Data data_;
    size_t row_ = 0; // 1-based; 0 before the first Следующий()
};

const ClassInfo& SelectionObject::cls() {
    static ClassInfo c("ВыборкаИзРезультатаЗапроса", "QueryResultSelection");
    static bool described = [] {
        using S = SelectionObject;
        c.function<S>("Следующий", "Next", 0, 0,
                      [](S& s, Interpreter&, Args) { return Value::boolean(s.next()); })
            .procedure<S>("Сбросить", "Reset", 0, 0, [](S& s, Interpreter&, Args) { s.reset(); })
            .function<S>(
                "Количество", "Count", 0, 0,
                [](S& s, Interpreter&, Args) { return num(static_cast<int64_t>(s.count())); })
            .function<S>("Получить", "Get", 1, 1,
                         [](S& s, Interpreter&, Args a) { return s.getAt(a[0]); });
        return true;
    }();
    (void)described;
    return c;
}

class ResultObject : public Object {
public:
    explicit ResultObject(Data data) : data_(std::move(data)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    const Data& data() const { return data_; }

    Value unload() const {
        Value table = makeValueTable();
        auto& t = static_cast<ValueTableObject&>(*table.asObject());
        for (const auto& c : data_->columns)
            t.addColumn(c.name, t.columns.size());
        for (size_t r = 0; r < data_->rows.size(); ++r) {
            auto row = t.insertRow(t.rows.size());
            for (size_t c = 0; c < data_->columns.size(); ++c)
                row->values[c] = data_->value(r, c);
        }
        return table;
    }

private:
    Data data_;
};

const ClassInfo& ResultObject::cls() {
    static ClassInfo c("РезультатЗапроса", "QueryResult");
    static bool described = [] {
        using R = ResultObject;
        c.property<R>(
             "Колонки", "Columns",
             [](R& r) { return Value::object(std::make_shared<ResultColumnsObject>(r.data())); })
            .function<R>("Выбрать", "Select", 0, 3,
                         [](R& r, Interpreter&, Args) {
                             return Value::object(std::make_shared<SelectionObject>(r.data()));
                         })
            .function<R>("Выгрузить", "Unload", 0, 1,
                         [](R& r, Interpreter&, Args) { return r.unload(); })
            .function<R>("Пустой", "IsEmpty", 0, 0, [](R& r, Interpreter&, Args) {
                return Value::boolean(r.data()->rows.empty());
            });
        return true;
    }();
    (void)described;
    return c;
}

class QueryObject : public Object {
public:
    QueryObject(std::shared_ptr<Infobase> infobase, Str queryText)
        : text(std::move(queryText)), infobase_(std::move(infobase)),
          parameters_(std::make_shared<StructureObject>()) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Str text;

    Value parameters() const { return Value::object(parameters_); }
    void setParameter(const Str& name, Value v) { parameters_->insert(name, std::move(v)); }

    Value execute(Interpreter& in) {
        if (infobase_->onQuery) {
            Infobase::QueryRun run{text, {}};
            for (size_t i = 0; i < parameters_->keys.size(); ++i)
                run.parameters.emplace_back(parameters_->keys[i], parameters_->values[i]);
            infobase_->onQuery(run);
        }
        query::Query parsed = query::parseQuery(text);
        const StructureObject& params = *parameters_;
        query::SqlQuery sql = query::translateQuery(
            parsed, infobase_->configuration(), [&params](const Str& folded) -> const Value* {
                int i = params.find(folded);
                return i < 0 ? nullptr : &params.values[static_cast<size_t>(i)];
            });
        return Value::object(std::make_shared<ResultObject>(
            query::runQuery(infobase_, sql, in.settings().maxItems)));
    }

private:
    std::shared_ptr<Infobase> infobase_;
    std::shared_ptr<StructureObject> parameters_;
};

const ClassInfo& QueryObject::cls() {
    static ClassInfo c("Запрос", "Query");
    static bool described = [] {
        using Q = QueryObject;
        c.property<Q>(
             "Текст", "Text", [](Q& q) { return Value::string(q.text); },
             [](Q& q, const Value& v) { q.text = bsl::presentation(v); })
            .property<Q>("Параметры", "Parameters", [](Q& q) { return q.parameters(); })
            .procedure<Q>("УстановитьПараметр", "SetParameter", 2, 2,
                          [](Q& q, Interpreter&, Args a) { q.setParameter(strArg(a, 0), a[1]); })
            .function<Q>("Выполнить", "Execute", 0, 0,
                         [](Q& q, Interpreter& in, Args) { return q.execute(in); });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace

void registerQuery(Interpreter& in, std::shared_ptr<Infobase> infobase) {
    in.globals().addType(QueryObject::cls().type(), [infobase](Interpreter&, Args a) {
        return Value::object(std::make_shared<QueryObject>(infobase, strArg(a, 0)));
    });
    for (const ClassInfo* c : {&ResultObject::cls(), &SelectionObject::cls(),
                               &ResultColumnsObject::cls(), &ResultColumnObject::cls()})
        in.globals().addType(c->type());
}

} // namespace bsl::infobase
