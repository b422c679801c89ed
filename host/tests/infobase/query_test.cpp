// Queries over a small infobase (query_fixture.json): every construct of the
// language, in both languages, with the platform's NULL rules, and the exact
// shapes of the query the send operation builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "bsl/core/conversions.h"
#include "bsl/lang/interpreter.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/description.h"
#include "platform/infobase/query/query_parser.h"
#include "platform/infobase/query/query_result.h"

namespace bsl::infobase::query {
namespace {

class QueryFixture {
public:
    static QueryFixture& get() {
        static QueryFixture fixture;
        return fixture;
    }
    std::shared_ptr<Infobase> ib;

    ~QueryFixture() {
        ib.reset();
        std::error_code ignored; // a leftover temporary file is harmless
        std::filesystem::remove(path_, ignored);
    }

    Value catalogRef(const std::string& catalog, const std::string& description) {
        const Catalog* c = ib->configuration().findCatalog(fromUtf8(catalog));
        if (!c) throw std::runtime_error("no catalog " + catalog);
        if (description.empty()) return ib->reference(makeRefId(c->typeCode, 0));
        auto st =
            ib->database().prepare("SELECT _id FROM " + c->table + " WHERE _description = ?1");
        st->bind(1, description);
        if (!st->step()) throw std::runtime_error("no item " + description);
        return ib->reference(std::get<int64_t>(st->column(0)));
    }
    Value enumValue(const std::string& enumeration, const std::string& name) {
        const Enumeration* e = ib->configuration().findEnumeration(fromUtf8(enumeration));
        int i = e ? e->findValue(fromUtf8(name)) : -1;
        if (i < 0) throw std::runtime_error("no value " + name);
        return ib->reference(makeRefId(e->typeCode, static_cast<uint32_t>(i + 1)));
    }

private:
    std::string path_;
    QueryFixture() {
        path_ = (std::filesystem::path(::testing::TempDir()) /
                 ("query_fixture_" + std::to_string(getpid()) + ".sqlite"))
                    .string();
        std::filesystem::remove(path_);
        ib = createInfobaseFromFile(QUERY_FIXTURE, path_);
    }
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == by) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// One parameter value written as: Перечисление.Пол.Женский, Клиенты:Москва
// (a catalog item by description; Клиенты: is the empty reference), "text",
// a number, or [v, v, ...] for a value list.
Value parameterValue(const std::string& written) {
    QueryFixture& f = QueryFixture::get();
    std::string w = trim(written);
    if (w.size() >= 2 && w.front() == '[' && w.back() == ']') {
        auto list = std::make_shared<ValueListObject>();
        std::string inner = w.substr(1, w.size() - 2);
        if (!trim(inner).empty())
            for (const std::string& item : split(inner, ','))
                list->add(parameterValue(item));
        return Value::object(list);
    }
    if (w.size() >= 2 && w.front() == '"')
        return Value::string(fromUtf8(w.substr(1, w.size() - 2)));
    if (w.rfind("Перечисление.", 0) == 0) {
        auto parts = split(w, '.');
        return f.enumValue(parts[1], parts[2]);
    }
    if (auto colon = w.find(':'); colon != std::string::npos)
        return f.catalogRef(w.substr(0, colon), w.substr(colon + 1));
    return Value::number(*Decimal::parse(w));
}

// "Имя = значение; Имя = значение"
std::vector<std::pair<Str, Value>> parameters(const char* written) {
    std::vector<std::pair<Str, Value>> out;
    if (!written) return out;
    for (const std::string& entry : split(written, ';')) {
        auto eq = entry.find('=');
        out.emplace_back(fromUtf8(trim(entry.substr(0, eq))), parameterValue(entry.substr(eq + 1)));
    }
    return out;
}

std::string shown(const Value& v) {
    return v.isNull() ? "NULL" : toUtf8(presentation(v));
}

// Rows as "a | b" lines; sorted when the query leaves the order open. An
// error gives its text instead.
std::string run(const std::string& text, const char* params, std::string* columns = nullptr) {
    QueryFixture& f = QueryFixture::get();
    auto values = parameters(params);
    try {
        Query q = parseQuery(fromUtf8(text));
        SqlQuery sql = translateQuery(q, f.ib->configuration(), [&](const Str& folded) {
            for (const auto& [name, value] : values)
                if (foldName(name) == folded) return &value;
            return static_cast<const Value*>(nullptr);
        });
        auto result = runQuery(f.ib, sql, HostSettings{}.maxItems);
        std::vector<std::string> lines;
        for (size_t r = 0; r < result->rows.size(); ++r) {
            std::string line;
            for (size_t c = 0; c < result->columns.size(); ++c)
                line += (c ? " | " : "") + shown(result->value(r, c));
            lines.push_back(line);
        }
        if (q.order.empty()) std::sort(lines.begin(), lines.end());
        if (columns) {
            columns->clear();
            for (const auto& c : result->columns)
                *columns += (columns->empty() ? "" : ", ") + toUtf8(c.name);
        }
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + lines[i];
        return out;
    } catch (const ScriptError& e) {
        return "error: " + toUtf8(e.text());
    }
}

struct QueryCase {
    const char* name;
    const char* text;
    const char* expected; // rows, or "error: " and the text
    const char* params = nullptr;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

const QueryCase kQueries[] = {
    // A catalog's table holds its groups as well as its items, and marked
    // items too; strings sort without regard to case.
    {"catalog_groups_and_items",
     "ВЫБРАТЬ к.Наименование КАК Н, к.ЭтоГруппа КАК Г, к.ПометкаУдаления КАК У\n"
     "ИЗ Справочник.Клиенты КАК к\nУПОРЯДОЧИТЬ ПО Н",
     "Арбат | Да | Нет\nИванов Иван Иванович | Нет | Нет\nКузнецова Мария Петровна | Нет | Нет\n"
     "Москва | Да | Нет\nОдиночка | Нет | Нет\nПитер | Да | Нет\nСидорова Анна | Нет | Нет\n"
     "Смирнов Олег | Нет | Нет\nСтарый | Нет | Да\nЦентр | Да | Нет"},
    {"english_keywords_any_case",
     "select c.Description as N FROM Catalog.Клиенты As c\nWhere Not c.IsFolder AND "
     "c.Телефон Like \"+7916%\"\norder BY N desc",
     "Старый\nКузнецова Мария Петровна\nИванов Иван Иванович"},
    {"distinct", "ВЫБРАТЬ РАЗЛИЧНЫЕ к.Пол КАК П ИЗ Справочник.Клиенты КАК к ГДЕ к.Пол В (&Пол, &М)",
     "Женский\nМужской", "Пол = Перечисление.Пол.Женский; М = Перечисление.Пол.Мужской"},
    {"top_after_order",
     "ВЫБРАТЬ ПЕРВЫЕ 3 к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.ЭтоГруппа = ЛОЖЬ "
     "УПОРЯДОЧИТЬ ПО к.Наименование УБЫВ",
     "Старый\nСмирнов Олег\nСидорова Анна"},
    // An attribute of the other kind of row is NULL: an item's on a group,
    // a group's on an item.
    {"attribute_of_other_kind_is_null",
     "ВЫБРАТЬ к.Наименование, к.Телефон, к.Регион ИЗ Справочник.Клиенты КАК к\n"
     "ГДЕ к.Наименование В (\"Москва\", \"иванов иван иванович\") УПОРЯДОЧИТЬ ПО к.Код",
     "Москва | NULL | Центральный\nИванов Иван Иванович | +79160000001 | NULL"},
    {"comparison_with_null_is_never_true",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Регион = NULL ИЛИ к.Регион <> "
     "\"Центральный\" УПОРЯДОЧИТЬ ПО к.Наименование",
     "Арбат\nПитер\nЦентр"},
    {"not_of_unknown_stays_unknown",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ НЕ к.Регион = \"ЦАО\" УПОРЯДОЧИТЬ ПО "
     "к.Наименование",
     "Арбат\nМосква\nПитер"},
    {"is_null_and_is_not_null",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Телефон ЕСТЬ NULL И к.Регион ЕСТЬ "
     "НЕ NULL УПОРЯДОЧИТЬ ПО к.Наименование",
     "Арбат\nМосква\nПитер\nЦентр"},
    {"isnull_function_and_string_less",
     "ВЫБРАТЬ к.Наименование КАК Н, ЕСТЬNULL(к.Регион, \"-\") КАК Р ИЗ Справочник.Клиенты КАК к "
     "ГДЕ к.Код < \"000000003\" УПОРЯДОЧИТЬ ПО к.Код",
     "Москва | Центральный\nИванов Иван Иванович | -"},
    {"left_join_unmatched_gives_null",
     "ВЫБРАТЬ ф.Наименование КАК Н, р.Телефон КАК Т\nИЗ Справочник.ФизЛица КАК ф\n"
     "ЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений.Телефоны КАК р\nПО р.Объект = ф.Ссылка\nУПОРЯДОЧИТЬ ПО Н, Т",
     "Без Телефона | NULL\nОрлова Ольга | +79030000012\nОрлова Ольга | +79030000013\n"
     "Петров Петр | +79030000011"},
    {"inner_join",
     "SELECT f.Description AS N, r.Телефон AS T FROM Catalog.ФизЛица AS f INNER JOIN "
     "InformationRegister.Телефоны AS r ON r.Объект = f.Ref ORDER BY N, T",
     "Орлова Ольга | +79030000012\nОрлова Ольга | +79030000013\nПетров Петр | +79030000011"},
    // A composite dimension: a field that only one of its types has is NULL
    // for references of the other.
    {"dereference_through_composite_type",
     "ВЫБРАТЬ р.Объект.Наименование КАК Н, р.Объект.Телефон КАК КТ, р.Телефон КАК Т, "
     "р.Комментарий КАК К\nИЗ РегистрСведений.Телефоны КАК р УПОРЯДОЧИТЬ ПО Т",
     "Петров Петр | NULL | +79030000011 | основной\nОрлова Ольга | NULL | +79030000012 | \n"
     "Орлова Ольга | NULL | +79030000013 | \n"
     "Иванов Иван Иванович | +79160000001 | +79160000021 | "},
    // An empty parent (the top level) and an empty or missing reference give NULL.
    {"dereference_chains_and_empty_references",
     "ВЫБРАТЬ к.Наименование КАК Н, к.Родитель.Наименование КАК Р, к.Родитель.Родитель.Регион "
     "КАК РР, к.Куратор.Наименование КАК К\nИЗ Справочник.Клиенты КАК к ГДЕ НЕ к.ЭтоГруппа "
     "УПОРЯДОЧИТЬ ПО Н",
     "Иванов Иван Иванович | Москва | NULL | Петров Петр\n"
     "Кузнецова Мария Петровна | Арбат | ЦАО | Орлова Ольга\nОдиночка | NULL | NULL | NULL\n"
     "Сидорова Анна | Центр | Центральный | NULL\nСмирнов Олег | Питер | NULL | NULL\n"
     "Старый | Москва | NULL | NULL"},
    {"tabular_section_rows",
     "ВЫБРАТЬ т.Ссылка.Наименование КАК Н, т.НомерСтроки КАК НС, т.Номер ИЗ "
     "Справочник.Клиенты.Телефоны КАК т УПОРЯДОЧИТЬ ПО НС",
     "Иванов Иван Иванович | 1 | +79160000011\nИванов Иван Иванович | 2 | +79160000012"},
    {"tabular_section_default_alias",
     "ВЫБРАТЬ Контакты.Вид ИЗ Справочник.Контрагенты.Контакты УПОРЯДОЧИТЬ ПО Контакты.НомерСтроки",
     "Рабочий\nМобильный"},
    {"field_without_table_name", "ВЫБРАТЬ Наименование ИЗ Справочник.ФизЛица ГДЕ Код = \"00002\"",
     "Орлова Ольга"},
    {"value_of_enumeration",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Пол = "
     "ЗНАЧЕНИЕ(Перечисление.Пол.Женский)",
     "Кузнецова Мария Петровна\nСидорова Анна"},
    {"value_of_empty_reference",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Родитель = "
     "ЗНАЧЕНИЕ(Справочник.Клиенты.ПустаяСсылка)",
     "Москва\nОдиночка\nПитер"},
    {"enumeration_table",
     "ВЫБРАТЬ п.Ссылка КАК С, п.Порядок КАК П ИЗ Перечисление.Пол КАК п УПОРЯДОЧИТЬ ПО П УБЫВ",
     "Женский | 1\nМужской | 0"},
    {"reference_parameter", "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Пол = &Пол",
     "Кузнецова Мария Петровна\nСидорова Анна", "Пол = Перечисление.Пол.Женский"},
    {"string_parameter_ignores_case",
     "ВЫБРАТЬ к.Код ИЗ Справочник.Клиенты КАК к ГДЕ к.Наименование = &Имя", "000000009",
     "Имя = \"смирнов олег\""},
    {"in_value_list_parameter",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В (&Список)",
     "Москва\nОдиночка", "Список = [Клиенты:Москва, Клиенты:Одиночка, ФизЛица:Петров Петр]"},
    {"in_empty_list", "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В (&Список)",
     "", "Список = []"},
    {"not_in_list",
     "ВЫБРАТЬ ф.Наименование ИЗ Справочник.ФизЛица КАК ф ГДЕ ф.Ссылка НЕ В (&Список, "
     "&Одна)",
     "Без Телефона", "Список = [ФизЛица:Петров Петр]; Одна = ФизЛица:Орлова Ольга"},
    // A group brings its subgroups and all their items, however deep.
    {"in_hierarchy_group_within_group",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В ИЕРАРХИИ (&Группы)",
     "Арбат\nКузнецова Мария Петровна\nСидорова Анна\nЦентр", "Группы = [Клиенты:Центр]"},
    {"in_hierarchy_items_and_groups",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В ИЕРАРХИИ (&Список)",
     "Арбат\nКузнецова Мария Петровна\nСмирнов Олег",
     "Список = [Клиенты:Смирнов Олег, Клиенты:Арбат]"},
    {"in_hierarchy_empty_reference_matches_everything",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка В ИЕРАРХИИ (&Корень)",
     "Арбат\nИванов Иван Иванович\nКузнецова Мария Петровна\nМосква\nОдиночка\nПитер\n"
     "Сидорова Анна\nСмирнов Олег\nСтарый\nЦентр",
     "Корень = Клиенты:"},
    {"not_in_hierarchy",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Ссылка НЕ В ИЕРАРХИИ (&Группа)",
     "Одиночка\nПитер\nСмирнов Олег", "Группа = Клиенты:Москва"},
    {"in_hierarchy_of_parent",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Родитель В ИЕРАРХИИ (&Г) И НЕ "
     "к.ЭтоГруппа",
     "Кузнецова Мария Петровна\nСидорова Анна", "Г = [Клиенты:Центр]"},
    {"like_ignores_case_with_sets",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Наименование ПОДОБНО \"[кс]%\" И "
     "НЕ к.Наименование ПОДОБНО \"%_олег\"",
     "Кузнецова Мария Петровна\nСидорова Анна\nСтарый"},
    {"like_with_escape",
     "ВЫБРАТЬ к.Наименование ИЗ Справочник.Клиенты КАК к ГДЕ к.Телефон ПОДОБНО \"!+7900%\" "
     "СПЕЦСИМВОЛ \"!\" ИЛИ к.Наименование ПОДОБНО \"%иван%\"",
     "Иванов Иван Иванович\nОдиночка"},
    {"union_removes_duplicates",
     "ВЫБРАТЬ ф.Наименование КАК Н ИЗ Справочник.ФизЛица КАК ф\nОБЪЕДИНИТЬ\nВЫБРАТЬ \"Петров "
     "Петр\"\nУПОРЯДОЧИТЬ ПО Н",
     "Без Телефона\nОрлова Ольга\nПетров Петр"},
    {"union_all_keeps_them",
     "ВЫБРАТЬ ф.Наименование КАК Н ИЗ Справочник.ФизЛица КАК ф ГДЕ ф.Код = \"00001\"\nUNION "
     "ALL\nSELECT \"Петров Петр\"\nORDER BY Н",
     "Петров Петр\nПетров Петр"},
    {"union_column_types_from_every_part",
     "ВЫБРАТЬ ПЕРВЫЕ 1 к.Ссылка КАК С ИЗ Справочник.Клиенты КАК к ГДЕ к.Код = \"000000002\" "
     "ОБЪЕДИНИТЬ ВСЕ ВЫБРАТЬ ф.Ссылка ИЗ Справочник.ФизЛица КАК ф ГДЕ ф.Код = \"00003\"",
     "Без Телефона\nИванов Иван Иванович"},
    {"expressions_and_literals",
     "ВЫБРАТЬ 7 / 2 КАК Д, \"а\" + \"б\" КАК С, ИСТИНА КАК И, ДАТАВРЕМЯ(2024, 1, 31) КАК Д2,\n"
     "ВЫБОР КОГДА 1 > 2 ТОГДА \"да\" ИНАЧЕ \"нет\" КОНЕЦ КАК В, -(2 * 3) + 1 КАК Ч, 2 МЕЖДУ 1 И 3 "
     "КАК М",
     "3,5 | аб | Да | 31.01.2024 0:00:00 | нет | -5 | Да"},
    {"code_compares_as_text",
     "ВЫБРАТЬ ф.Наименование ИЗ Справочник.ФизЛица КАК ф ГДЕ ф.Код >= \"00002\" И ф.Код <= "
     "\"00003\"",
     "Без Телефона\nОрлова Ольга"},
    // Error texts as assumed (docs/infobase.md, "The query language").
    {"unknown_table", "ВЫБРАТЬ 1\nИЗ Справочник.Нету КАК н",
     "error: {(2, 4)}: Таблица не найдена \"Справочник.Нету\""},
    {"unknown_tabular_section", "ВЫБРАТЬ 1 ИЗ Справочник.Клиенты.Нету",
     "error: {(1, 14)}: Таблица не найдена \"Справочник.Клиенты.Нету\""},
    {"unknown_field", "ВЫБРАТЬ\n  к.Нету ИЗ Справочник.Клиенты КАК к",
     "error: {(2, 3)}: Поле не найдено \"к.Нету\""},
    {"unknown_field_behind_reference",
     "ВЫБРАТЬ к.Ссылка ИЗ Справочник.Клиенты КАК к ГДЕ к.Родитель.Нету = 1",
     "error: {(1, 50)}: Поле не найдено \"к.Родитель.Нету\""},
    {"parent_of_flat_catalog", "ВЫБРАТЬ ф.Родитель ИЗ Справочник.ФизЛица КАК ф",
     "error: {(1, 9)}: Поле не найдено \"ф.Родитель\""},
    {"field_of_two_tables",
     "ВЫБРАТЬ Наименование ИЗ Справочник.Клиенты КАК к, Справочник.ФизЛица КАК ф",
     "error: {(1, 9)}: Неоднозначное поле \"Наименование\""},
    {"parameter_not_set", "ВЫБРАТЬ к.Ссылка ИЗ Справочник.Клиенты КАК к ГДЕ к.Пол = &Пол",
     "error: {(1, 58)}: Не задано значение параметра \"Пол\""},
    {"unknown_enumeration_value", "ВЫБРАТЬ ЗНАЧЕНИЕ(Перечисление.Пол.Средний)",
     "error: {(1, 9)}: Неверные параметры \"ЗНАЧЕНИЕ\" (Перечисление.Пол.Средний)"},
    {"union_field_count", "ВЫБРАТЬ 1 КАК А, 2 КАК Б\nОБЪЕДИНИТЬ\nВЫБРАТЬ 1",
     "error: {(3, 1)}: Различное количество полей в объединяемых запросах"},
};

class Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Queries, GiveRows) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(run(c.text, c.params), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Queries, ::testing::ValuesIn(kQueries),
                         [](const auto& p) { return std::string(p.param.name); });

// Names of unnamed fields as assumed (docs/infobase.md, "The query language").
TEST(QueryColumns, NamedByAliasFieldOrPosition) {
    std::string columns;
    run("ВЫБРАТЬ к.Ссылка, к.Родитель.Наименование, 1, ф.Ссылка, к.Код КАК Номер ИЗ "
        "Справочник.Клиенты КАК к, Справочник.ФизЛица КАК ф ГДЕ ЛОЖЬ",
        nullptr, &columns);
    EXPECT_EQ(columns, "Ссылка, Наименование, Поле3, Ссылка1, Номер");
}

// The query text of the send operation, built piece by piece as the
// processing builds it from the rows of its recipient sources.
struct SendSource {
    std::string catalog, phone, sexField;
    std::string registerName, link; // phone in an information register
    std::string section;            // phone in a tabular section
};

std::string sendQuery(const std::vector<SendSource>& rows, bool sex, bool hierarchy) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SendSource& r = rows[i];
        std::string n = std::to_string(i + 1);
        std::string cat = "НужныйСправочник" + n, reg = "НужныйРегистр" + n, tab = cat + "_таб";
        if (i) text += "\n\nОБЪЕДИНИТЬ ВСЕ\n";
        text += "ВЫБРАТЬ ";
        std::string phoneOwner = !r.registerName.empty() ? reg : !r.section.empty() ? tab : cat;
        text += "\n" + phoneOwner + "." + r.phone + " как Номер, ";
        text += "\n" + cat + ".Ссылка как Ссылка";
        text += "\nИЗ\nСправочник." + r.catalog + " как " + cat;
        if (!r.registerName.empty())
            text += "\nЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений." + r.registerName + " как " + reg +
                    " ПО " + reg + "." + r.link + "=" + cat + ".Ссылка";
        if (!r.section.empty())
            text += "\nЛЕВОЕ СОЕДИНЕНИЕ Справочник." + r.catalog + "." + r.section + " как " + tab +
                    " ПО " + tab + ".Ссылка=" + cat + ".Ссылка";
        if (sex) text += "\nГДЕ \n(" + cat + "." + r.sexField + " = &Пол) ";
        if (hierarchy)
            text +=
                std::string(sex ? " И " : " ГДЕ ") + "\n" + cat + ".ссылка в иерархии (&СписокКл) ";
    }
    return text;
}

const SendSource kAttribute{"Клиенты", "Телефон", "Пол", "", "", ""};
const SendSource kRegister{"ФизЛица", "Телефон", "Пол", "Телефоны", "Объект", ""};
const SendSource kSection{"Контрагенты", "Номер", "Пол", "", "", "Контакты"};

struct SendCase {
    const char* name;
    std::vector<SendSource> rows;
    bool sex, hierarchy;
    const char* params;
    const char* expected; // "Номер | Ссылка" lines in any order
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kEveryone =
    "+74950000001 | ООО Ромашка\n+74950000002 | ООО Ромашка\n+79000000005 | Одиночка\n"
    "+79030000011 | Петров Петр\n+79030000012 | Орлова Ольга\n+79030000013 | Орлова Ольга\n"
    "+79160000001 | Иванов Иван Иванович\n+79160000003 | Кузнецова Мария Петровна\n"
    "+79160000007 | Старый\n+79210000004 | Смирнов Олег\nNULL | Арбат\nNULL | Без Телефона\n"
    "NULL | ИП Васильев\nNULL | Москва\nNULL | Питер\nNULL | Центр\n | Сидорова Анна";

const SendCase kSend[] = {
    {"attribute_only",
     {kAttribute},
     false,
     false,
     nullptr,
     "+79000000005 | Одиночка\n+79160000001 | Иванов Иван Иванович\n"
     "+79160000003 | Кузнецова Мария Петровна\n+79160000007 | Старый\n+79210000004 | Смирнов "
     "Олег\nNULL | Арбат\nNULL | Москва\nNULL | Питер\nNULL | Центр\n | Сидорова Анна"},
    {"register_only",
     {kRegister},
     false,
     false,
     nullptr,
     "+79030000011 | Петров Петр\n+79030000012 | Орлова Ольга\n+79030000013 | Орлова Ольга\n"
     "NULL | Без Телефона"},
    {"section_only",
     {kSection},
     false,
     false,
     nullptr,
     "+74950000001 | ООО Ромашка\n+74950000002 | ООО Ромашка\nNULL | ИП Васильев"},
    {"three_sources", {kAttribute, kRegister, kSection}, false, false, nullptr, kEveryone},
    {"three_sources_sex",
     {kAttribute, kRegister, kSection},
     true,
     false,
     "Пол = Перечисление.Пол.Мужской",
     "+79030000011 | Петров Петр\n+79160000001 | Иванов Иван Иванович\n+79160000007 | Старый\n"
     "+79210000004 | Смирнов Олег\nNULL | ИП Васильев"},
    {"three_sources_hierarchy",
     {kAttribute, kRegister, kSection},
     false,
     true,
     "СписокКл = [Клиенты:Москва, ФизЛица:Петров Петр]",
     "+79030000011 | Петров Петр\n+79160000001 | Иванов Иван Иванович\n"
     "+79160000003 | Кузнецова Мария Петровна\n+79160000007 | Старый\nNULL | Арбат\n"
     "NULL | Москва\nNULL | Центр\n | Сидорова Анна"},
    {"three_sources_sex_and_hierarchy",
     {kAttribute, kRegister, kSection},
     true,
     true,
     "Пол = Перечисление.Пол.Женский; СписокКл = [Клиенты:Центр, ФизЛица:Орлова Ольга, "
     "Контрагенты:ООО Ромашка]",
     "+74950000001 | ООО Ромашка\n+74950000002 | ООО Ромашка\n+79030000012 | Орлова Ольга\n"
     "+79030000013 | Орлова Ольга\n+79160000003 | Кузнецова Мария Петровна\n | Сидорова Анна"},
    {"same_catalog_twice_sends_twice",
     {kAttribute, kAttribute},
     true,
     true,
     "Пол = Перечисление.Пол.Мужской; СписокКл = [Клиенты:Питер]",
     "+79210000004 | Смирнов Олег\n+79210000004 | Смирнов Олег"},
};

class SendQuery : public ::testing::TestWithParam<SendCase> {};

// The send query leaves the order open: rows compare as sorted lines.
std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

TEST_P(SendQuery, SelectsRecipients) {
    const SendCase& c = GetParam();
    std::string text = sendQuery(c.rows, c.sex, c.hierarchy);
    EXPECT_EQ(run(text, c.params), sortedLines(c.expected)) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, SendQuery, ::testing::ValuesIn(kSend),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace bsl::infobase::query
