// The 7.7 report's recipient query (two catalogs, a list of groups and
// items, a sex condition, grouped by the recipient and the number) run
// through the stand-in — a 7.7 module with СоздатьОбъект("Запрос") that
// walks the groupings as the report does — against the same question in
// hand-written SQL on the same SQLite file. Prints the best of several runs.
//
// Usage: infobase77-query-bench description.json work.sqlite [runs]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bsl/lang/interpreter.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"

namespace {

using namespace bsl;
using namespace bsl::infobase;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The text as the report builds it for two recipient sources, with the
// chosen recipients' list and without it (every recipient of the sex).
std::string queryText(bool withList) {
    return std::string("\n\tНомер = Справочник.Клиенты.Телефон,Справочник.Сотрудники.Тел;"
                       "\n\tСсылка = Справочник.Клиенты.ТекущийЭлемент,"
                       "Справочник.Сотрудники.ТекущийЭлемент;"
                       "\n\tПол = Справочник.Клиенты.Пол,Справочник.Сотрудники.ПолСотрудника;"
                       "\n\tУсловие (Пол = ЗнПол);") +
           (withList ? "\n\tУсловие (Ссылка В СписокКлиентов);" : "") +
           "\nГруппировка ссылка без Групп;"
           "\nГруппировка номер;";
}

// What the report does with it: every recipient's filled number.
const char* const kModule = "Процедура Отправить()\n"
                            "  ЗнПол = Перечисление.Пол.ЗначениеПоИдентификатору(\"Женский\");\n"
                            "  Запрос = СоздатьОбъект(\"Запрос\");\n"
                            "  Если Запрос.Выполнить(ТекстЗапроса) = 0 Тогда Возврат; КонецЕсли;\n"
                            "  Всего = 0;\n"
                            "  Пока Запрос.Группировка(1) = 1 Цикл\n"
                            "    Пока Запрос.Группировка(2) = 1 Цикл\n"
                            "      Номер = Запрос.Номер; Ссылка = Запрос.Ссылка;\n"
                            "      Если Номер <> \"\" Тогда Всего = Всего + 1; КонецЕсли;\n"
                            "    КонецЦикла;\n"
                            "  КонецЦикла;\n"
                            "  Сообщить(\"\" + Всего);\n"
                            "КонецПроцедуры\n"
                            "Отправить();";

// The report's form: its attributes are what the module's conditions read.
class FormAttributes : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("Форма", "Form");
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        if (folded == foldName(U"ТекстЗапроса")) {
            out = text;
            return true;
        }
        if (folded == foldName(U"СписокКлиентов")) {
            out = list;
            return true;
        }
        return false;
    }
    Value text, list;
};

struct Sqlite {
    sqlite3* db = nullptr;
    explicit Sqlite(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~Sqlite() { sqlite3_close(db); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
};

// The same question by hand: the list closed over the hierarchy once, both
// catalogs' items from it, ordered by recipient and number, one record per
// recipient and number.
long handWritten(Sqlite& s, const Configuration& config, const std::vector<RefId>& listed,
                 RefId sex) {
    const Catalog& c = *config.findCatalog(U"Клиенты");
    const Catalog& e = *config.findCatalog(U"Сотрудники");
    std::string values;
    for (size_t i = 0; i < listed.size(); ++i)
        values += (i ? ", (" : "(") + std::to_string(listed[i]) + ")";
    // Without a list, no closure and no membership test.
    std::string closure = listed.empty() ? ""
                                         : "WITH RECURSIVE h(id) AS (VALUES " + values +
                                               " UNION SELECT x._id FROM " + c.table +
                                               " x JOIN h ON x._parent = h.id) ";
    std::string member = listed.empty() ? "" : " AND k._id IN (SELECT id FROM h)";
    std::string sql = closure + "SELECT k." + c.findAttribute(U"Телефон")->column +
                      ", k._id FROM " + c.table + " k WHERE k._folder = 0 AND k." +
                      c.findAttribute(U"Пол")->column + " = ?1" + member + " UNION ALL SELECT k." +
                      e.findAttribute(U"Тел")->column + ", k._id FROM " + e.table + " k WHERE k." +
                      e.findAttribute(U"ПолСотрудника")->column + " = ?1" + member +
                      " ORDER BY 2, 1 COLLATE BINARY";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(s.db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(st, sqlite3_finalize);
    sqlite3_bind_int64(st, 1, sex);
    long filled = 0;
    int64_t lastRef = 0;
    std::string lastNumber;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string number = sqlite3_column_type(st, 0) == SQLITE_NULL
                                 ? std::string()
                                 : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        int64_t ref = sqlite3_column_int64(st, 1);
        bool newRecord = ref != lastRef || number != lastNumber;
        if (newRecord && !number.empty()) ++filled;
        lastRef = ref;
        lastNumber = std::move(number);
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(s.db));
    return filled;
}

long digitsOf(const std::string& printed) {
    std::string digits;
    for (char ch : printed)
        if (ch >= '0' && ch <= '9') digits += ch;
    if (digits.empty()) throw std::runtime_error("the module printed \"" + printed + "\"");
    return std::stol(digits);
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: infobase77-query-bench description.json work.sqlite [runs]\n";
        return 2;
    }
    int runs = argc > 3 ? std::stoi(argv[3]) : 5;
    std::remove(argv[2]);
    std::shared_ptr<Infobase> ib = createInfobaseFromFile(argv[1], argv[2]);
    const Configuration& config = ib->configuration();
    const Catalog& customers = *config.findCatalog(U"Клиенты");
    const Catalog& staff = *config.findCatalog(U"Сотрудники");
    const Enumeration& sexes = *config.findEnumeration(U"Пол");

    // Every twentieth group of all three levels and every hundredth employee.
    std::vector<RefId> listed;
    auto st = ib->database().prepare("SELECT _id FROM " + customers.table +
                                     " WHERE _folder = 1 ORDER BY _code");
    for (int j = 0; st->step(); ++j)
        if (j % 20 == 7) listed.push_back(std::get<int64_t>(st->column(0)));
    size_t groups = listed.size();
    auto people = ib->database().prepare("SELECT _id FROM " + staff.table + " ORDER BY _code");
    for (int j = 0; people->step(); ++j)
        if (j % 100 == 3) listed.push_back(std::get<int64_t>(people->column(0)));
    RefId female =
        makeRefId(sexes.typeCode, static_cast<uint32_t>(sexes.findValue(U"Женский") + 1));
    long items = 0;
    for (const Catalog* c : {&customers, &staff}) {
        auto count = ib->database().prepare("SELECT count(*) FROM " + c->table + " WHERE " +
                                            (c->hierarchical ? "_folder = 0" : "1"));
        if (count->step()) items += static_cast<long>(std::get<int64_t>(count->column(0)));
    }

    HostSettings settings;
    settings.generation = Generation::V77;
    Interpreter in(settings);
    std::string printed;
    in.services().provide(messagesTo([&](const Str& t) { printed = toUtf8(t); }));
    registerStandardLibrary(in);
    registerInfobase(in, ib);
    CompileOptions options;
    options.contexts.push_back(ContextShape(FormAttributes::cls())
                                   .addProperty(U"ТекстЗапроса")
                                   .addProperty(U"СписокКлиентов"));
    auto module = in.compile(fromUtf8(kModule), U"Отчет", options);
    Sqlite raw(argv[2]);

    for (bool withList : {true, false}) {
        auto form = std::make_shared<FormAttributes>();
        form->text = Value::string(fromUtf8(queryText(withList)));
        auto list = std::make_shared<ValueListObject>();
        for (RefId r : listed)
            list->add(ib->reference(r));
        form->list = Value::object(list);
        const std::vector<RefId> none;
        double best = 1e9, bestSql = 1e9;
        long scriptFilled = 0, sqlFilled = 0;
        for (int i = 0; i < runs; ++i) {
            auto start = Clock::now();
            auto instance = in.instantiate(module, {form});
            printed.clear();
            in.run(*instance);
            best = std::min(best, secondsSince(start));
            scriptFilled = digitsOf(printed);
            start = Clock::now();
            sqlFilled = handWritten(raw, config, withList ? listed : none, female);
            bestSql = std::min(bestSql, secondsSince(start));
        }
        if (scriptFilled != sqlFilled) {
            std::cerr << "results differ: stand-in " << scriptFilled << ", SQL " << sqlFilled
                      << "\n";
            return 1;
        }
        std::printf("items %ld %s numbers %ld stand_in_s %.4f sql_s %.4f ratio %.2f\n", items,
                    withList ? ("listed " + std::to_string(groups) + " groups " +
                                std::to_string(listed.size() - groups) + " employees")
                                   .c_str()
                             : "sex only",
                    scriptFilled, best, bestSql, best / bestSql);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "infobase77-query-bench: " << e.what() << "\n";
        return 1;
    }
}
