#include "platform/infobase/v77/register_v77.h"

#include <unordered_map>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/query/query_groups.h"
#include "platform/infobase/query/query_translator.h"
#include "platform/infobase/query/v77_query_parser.h"

namespace bsl::infobase::v77 {
namespace {

Value flag(bool b) {
    return num(b ? 1 : 0);
}

// Запрос of the 7.7 dialect: Выполнить(Текст) reads the text, translates it
// into one SQL statement over the catalogs it names (the conditions with the
// caller's values bound) and keeps the rows; Группировка walks them, the
// variables and functions read as the query's properties.
class QueryObject : public Object {
public:
    explicit QueryObject(std::shared_ptr<Infobase> ib) : ib_(std::move(ib)) {}
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    // A text the query cannot run is 0 and its error in the message window,
    // as the platform reports a query's errors (the place in the text first).
    bool execute(Interpreter& in, const Str& text) {
        grouped_.reset();
        if (ib_->onQuery) ib_->onQuery(Infobase::QueryRun{text, {}});
        query::V77Query parsed;
        query::SqlQuery sql;
        try {
            parsed = query::parseV77Query(text, ib_->configuration());
            std::unordered_map<Str, Value> callerValues;
            for (const query::Name& n : parsed.callerNames) {
                auto v = in.callerName(n.folded);
                if (!v) raise(u("Переменная не определена (") + n.written + U")");
                callerValues.emplace(n.folded, std::move(*v));
            }
            sql = query::translateQuery(
                parsed.query, ib_->configuration(), [&](const Str& folded) -> const Value* {
                    auto found = callerValues.find(folded);
                    return found == callerValues.end() ? nullptr : &found->second;
                });
        } catch (const ScriptError& e) {
            in.message(e.description());
            return false;
        }
        // Running it fails only as the host does (out of memory, a broken
        // file): an error of the script, not of the text.
        auto data = query::runQuery(ib_, sql, in.settings().maxItems);
        grouped_ = std::make_unique<query::GroupedResult>(data, parsed.query);
        return true;
    }

    bool group(const Value& which) {
        const query::GroupedResult& g = result();
        int level = -1;
        if (which.isNumber()) {
            auto n = which.asNumber().toInt64();
            if (n && *n >= 1 && static_cast<size_t>(*n) <= g.levels())
                level = static_cast<int>(*n - 1);
        } else {
            level = g.levelOf(foldName(bsl::presentation(which)));
        }
        if (level < 0) raise("Группировка не найдена");
        return grouped_->next(static_cast<size_t>(level));
    }

    bool getDynamic(const Str& folded, Value& out) override {
        if (!grouped_) return false;
        int c = grouped_->data().findColumn(folded);
        if (c >= 0) {
            out = grouped_->value(static_cast<size_t>(c));
            return true;
        }
        int t = grouped_->totalOf(folded);
        if (t < 0) return false;
        out = grouped_->total(static_cast<size_t>(t));
        return true;
    }

    // Выгрузить(ТЗ, Флаг, Итоги): columns for the groupings and functions
    // (Флаг 1 adds the other variables between them), one row per group of
    // the deepest grouping (per result row without groupings); Итоги 1 puts
    // each outer group's totals above its contents, 2 below, 3 both, 0 none.
    void unload(Interpreter& in, Args a) {
        const query::GroupedResult& g = result();
        auto* table =
            a[0].isObject() ? dynamic_cast<ValueTableObject*>(a[0].asObject().get()) : nullptr;
        if (!table) badArgument(0);
        bool allVariables = given(a, 1) && intArg(a, 1) != 0;
        int64_t totals = given(a, 2) ? intArg(a, 2) : 1;
        if (totals < 0 || totals > 3) badArgument(2);
        const query::ResultData& data = g.data();
        std::vector<size_t> columns; // result columns in the table's order
        std::vector<bool> grouping;
        for (size_t l = 0; l < g.levels(); ++l) {
            columns.push_back(static_cast<size_t>(data.findColumn(foldName(g.levelName(l)))));
            grouping.push_back(true);
        }
        if (allVariables || g.levels() == 0)
            for (size_t c = 0; c < data.columns.size(); ++c)
                if (g.levelOf(foldName(data.columns[c].name)) < 0) {
                    columns.push_back(c);
                    grouping.push_back(false);
                }
        while (!table->columns.empty())
            table->removeColumn(table->columns.size() - 1);
        table->clearRows();
        for (size_t c : columns)
            table->addColumn(data.columns[c].name, table->columns.size());
        for (size_t t = 0; t < g.totalCount(); ++t)
            table->addColumn(g.totalName(t), table->columns.size());
        auto records = g.records(totals == 1 || totals == 3, totals == 2 || totals == 3);
        for (const auto& r : records) {
            in.checkSize(table->rows.size() + 1);
            auto row = table->insertRow(table->rows.size());
            for (size_t i = 0; i < columns.size(); ++i) {
                // A total record shows the groupings down to its own level.
                bool shown = grouping[i] ? i <= r.level : r.level == g.levels();
                if (shown) row->values[i] = g.value(r, columns[i]);
            }
            for (size_t t = 0; t < g.totalCount(); ++t)
                row->values[columns.size() + t] = g.total(t, r.begin, r.end);
        }
    }

private:
    std::shared_ptr<Infobase> ib_;
    std::unique_ptr<query::GroupedResult> grouped_;

    const query::GroupedResult& result() const {
        if (!grouped_) raise("Запрос не выполнен");
        return *grouped_;
    }
};

const ClassInfo& QueryObject::cls() {
    static ClassInfo c("Запрос", "Query");
    static bool described = [] {
        using Q = QueryObject;
        c.function<Q>(
             "Выполнить", "Execute", 1, 1,
             [](Q& q, Interpreter& in, Args a) { return flag(q.execute(in, strArg(a, 0))); })
            .function<Q>("Группировка", "Group", 1, 2,
                         [](Q& q, Interpreter&, Args a) { return flag(q.group(a[0])); })
            .procedure<Q>("Выгрузить", "Unload", 1, 3,
                          [](Q& q, Interpreter& in, Args a) { q.unload(in, a); });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace

void registerQuery(Interpreter& in, const std::shared_ptr<Infobase>& ib) {
    in.globals().addType(QueryObject::cls().type(), [ib](Interpreter&, Args) {
        return Value::object(std::make_shared<QueryObject>(ib));
    });
}

} // namespace bsl::infobase::v77
