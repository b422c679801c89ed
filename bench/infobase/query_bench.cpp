// The send operation's query of two sources (a phone attribute and a phone
// register, with the sex and hierarchy conditions) run through the stand-in
// — a script with Новый Запрос — against the same question in hand-written
// SQL on the same SQLite file, in one run. Prints the best of several runs.
//
// Usage: infobase-query-bench description.json work.sqlite [runs]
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

// The text the processing builds for two sources over one catalog.
const char* const kQueryText = "ВЫБРАТЬ \n"
                               "НужныйСправочник1.Телефон как Номер, \n"
                               "НужныйСправочник1.Ссылка как Ссылка\n"
                               "ИЗ\n"
                               "Справочник.Клиенты как НужныйСправочник1\n"
                               "ГДЕ \n"
                               "(НужныйСправочник1.Пол = &Пол)  И \n"
                               "НужныйСправочник1.ссылка в иерархии (&СписокКл) \n"
                               "\n"
                               "ОБЪЕДИНИТЬ ВСЕ\n"
                               "ВЫБРАТЬ \n"
                               "НужныйРегистр2.Телефон как Номер, \n"
                               "НужныйСправочник2.Ссылка как Ссылка\n"
                               "ИЗ\n"
                               "Справочник.Клиенты как НужныйСправочник2\n"
                               "ЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений.Телефоны как НужныйРегистр2 ПО "
                               "НужныйРегистр2.Объект=НужныйСправочник2.Ссылка\n"
                               "ГДЕ \n"
                               "(НужныйСправочник2.Пол = &Пол)  И \n"
                               "НужныйСправочник2.ссылка в иерархии (&СписокКл) ";

// What the processing does with the result: walk it, take each filled number.
const char* const kWalk = "Запрос = Новый Запрос(ТекстЗапроса);\n"
                          "Запрос.УстановитьПараметр(\"Пол\", ПолОтбора);\n"
                          "Запрос.УстановитьПараметр(\"СписокКл\", Группы);\n"
                          "Выборка = Запрос.Выполнить().Выбрать();\n"
                          "Всего = 0;\n"
                          "Пока Выборка.Следующий() Цикл\n"
                          "  Номер = Выборка.Номер; Ссылка = Выборка.Ссылка;\n"
                          "  Если ЗначениеЗаполнено(Номер) Тогда Всего = Всего + 1; КонецЕсли;\n"
                          "КонецЦикла;\n"
                          "Сообщить(Формат(Всего, \"ЧН=0; ЧГ=0\"));";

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

// The same question as one would write it by hand: the hierarchy closed once
// over the groups, both sources from it.
long handWritten(Sqlite& s, const Configuration& config, const std::vector<RefId>& groups,
                 RefId sex) {
    const Catalog& c = *config.findCatalog(U"Клиенты");
    const InformationRegister& r = *config.findRegister(U"Телефоны");
    std::string phone = c.findAttribute(U"Телефон")->column;
    std::string sexColumn = c.findAttribute(U"Пол")->column;
    std::string values;
    for (size_t i = 0; i < groups.size(); ++i)
        values += (i ? ", (" : "(") + std::to_string(groups[i]) + ")";
    std::string sql = "WITH RECURSIVE h(id) AS (VALUES " + values + " UNION SELECT x._id FROM " +
                      c.table +
                      " x JOIN h ON x._parent = h.id) "
                      "SELECT k." +
                      phone + ", k._id FROM " + c.table + " k WHERE k." + sexColumn +
                      " = ?1 AND k._id IN (SELECT id FROM h) "
                      "UNION ALL SELECT p." +
                      r.resources[0].column + ", k._id FROM " + c.table + " k LEFT JOIN " +
                      r.table + " p ON p." + r.dimensions[0].column + " = k._id WHERE k." +
                      sexColumn + " = ?1 AND k._id IN (SELECT id FROM h)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(s.db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(st, sqlite3_finalize);
    sqlite3_bind_int64(st, 1, sex);
    long filled = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string number = sqlite3_column_type(st, 0) == SQLITE_NULL
                                 ? std::string()
                                 : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        volatile int64_t ref = sqlite3_column_int64(st, 1);
        (void)ref;
        if (!number.empty()) ++filled;
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(s.db));
    return filled;
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: infobase-query-bench description.json work.sqlite [runs]\n";
        return 2;
    }
    int runs = argc > 3 ? std::stoi(argv[3]) : 5;
    std::remove(argv[2]);
    auto loadStart = Clock::now();
    std::shared_ptr<Infobase> ib = createInfobaseFromFile(argv[1], argv[2]);
    double loadSeconds = secondsSince(loadStart);
    const Configuration& config = ib->configuration();
    const Catalog& customers = *config.findCatalog(U"Клиенты");
    const Enumeration& sexes = *config.findEnumeration(U"Пол");

    // Every twentieth group, of all three levels: 50 of 1000.
    std::vector<RefId> groups;
    auto st = ib->database().prepare("SELECT _id, _code FROM " + customers.table +
                                     " WHERE _folder = 1 ORDER BY _code");
    for (int j = 0; st->step(); ++j)
        if (j % 20 == 7) groups.push_back(std::get<int64_t>(st->column(0)));
    RefId female =
        makeRefId(sexes.typeCode, static_cast<uint32_t>(sexes.findValue(U"Женский") + 1));
    long items = 0;
    auto count = ib->database().prepare("SELECT count(*) FROM " + customers.table);
    if (count->step()) items = static_cast<long>(std::get<int64_t>(count->column(0)));

    Interpreter in;
    std::string printed;
    in.services().provide(messagesTo([&](const Str& t) { printed = toUtf8(t); }));
    registerStandardLibrary(in);
    registerInfobase(in, ib);
    auto list = std::make_shared<ValueListObject>();
    for (RefId g : groups)
        list->add(ib->reference(g));
    Value groupList = Value::object(list), sexValue = ib->reference(female);
    in.globals().addProperty(
        GlobalProperty{U"Группы", U"Groups", [&](Interpreter&) { return groupList; }});
    in.globals().addProperty(
        GlobalProperty{U"ПолОтбора", U"SexFilter", [&](Interpreter&) { return sexValue; }});
    in.globals().addProperty(GlobalProperty{U"ТекстЗапроса", U"QueryText", [](Interpreter&) {
                                                return Value::string(fromUtf8(kQueryText));
                                            }});
    auto module = in.compile(fromUtf8(kWalk), U"Нагрузка");

    Sqlite raw(argv[2]);
    double best = 1e9, bestSql = 1e9;
    long scriptFilled = 0, sqlFilled = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        auto instance = in.instantiate(module);
        in.run(*instance);
        best = std::min(best, secondsSince(start));
        if (printed.empty() || printed.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("the script printed \"" + printed + "\"");
        scriptFilled = std::stol(printed);
        start = Clock::now();
        sqlFilled = handWritten(raw, config, groups, female);
        bestSql = std::min(bestSql, secondsSince(start));
    }
    if (scriptFilled != sqlFilled) {
        std::cerr << "results differ: stand-in " << scriptFilled << ", SQL " << sqlFilled << "\n";
        return 1;
    }
    std::printf("items %ld groups_listed %zu numbers %ld load_s %.2f stand_in_s %.4f sql_s %.4f "
                "ratio %.2f\n",
                items, groups.size(), scriptFilled, loadSeconds, best, bestSql, best / bestSql);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "infobase-query-bench: " << e.what() << "\n";
        return 1;
    }
}
