// The infobase as scripts see it, over the demo infobase: the metadata walk
// the settings forms make, references, selections, enumerations, registers;
// and descriptions that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"

namespace bsl::infobase {
namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) /
            (name + "_" + std::to_string(getpid()) + ".sqlite"))
        .string();
}

class DemoInfobase {
public:
    static const std::string& path() {
        static DemoInfobase demo;
        return demo.path_;
    }
    ~DemoInfobase() {
        std::error_code ignored; // a leftover temporary file is harmless
        std::filesystem::remove(path_, ignored);
    }

private:
    DemoInfobase() : path_(tempPath("demo")) { createInfobaseFromFile(DEMO_INFOBASE, path_); }
    std::string path_;
};

struct Outcome {
    std::string output;
    std::string error;
};

// Runs a snippet against the demo infobase, opened from its file as a
// session would open it.
Outcome run(const std::string& source) {
    Outcome out;
    std::vector<std::string> lines;
    try {
        Interpreter in;
        registerStandardLibrary(in);
        in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
        registerInfobase(in, Infobase::open(DemoInfobase::path()));
        auto m = in.instantiate(in.compile(fromUtf8(source), U"Тест"));
        in.run(*m);
    } catch (const ScriptError& e) {
        out.error = toUtf8(e.text());
    }
    for (size_t i = 0; i < lines.size(); ++i)
        out.output += (i ? "\n" : "") + lines[i];
    return out;
}

struct Case {
    const char* name;
    const char* source;
    const char* expected;
    const char* error = "";
};

class Script : public ::testing::TestWithParam<Case> {};

std::string sendQuery(const std::string& body);

std::string sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST_P(Script, Runs) {
    const Case& c = GetParam();
    // the send-query cases share the builder the processing's text follows
    bool send =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
            .rfind("SendQuery", 0) == 0;
    Outcome o = run(send ? sendQuery(c.source) : c.source);
    EXPECT_EQ(o.error, c.error);
    // a query without УПОРЯДОЧИТЬ ПО gives its rows in no defined order
    EXPECT_EQ(send ? sortedLines(o.output) : o.output, send ? sortedLines(c.expected) : c.expected);
}

const Case kMetadata[] = {
    {"catalogs_with_attributes_and_sections",
     R"(Для Каждого Спр Из Метаданные.Справочники Цикл
            Стр = Спр.Имя() + "|" + Спр.Синоним + "|" + Спр.Представление() + "|" + Спр + "|" + Спр.Иерархический + ":";
            Для Каждого Р Из Спр.Реквизиты Цикл Стр = Стр + " " + Р.Имя(); КонецЦикла;
            Для Каждого ТЧ Из Спр.ТабличныеЧасти Цикл
                Стр = Стр + " /" + ТЧ.Имя();
                Для Каждого Р Из ТЧ.Реквизиты Цикл Стр = Стр + " " + Р.Имя(); КонецЦикла;
            КонецЦикла;
            Сообщить(Стр);
        КонецЦикла;)",
     "Клиенты|Клиенты|Клиенты|Справочник.Клиенты|Да: Телефон Пол ДатаРождения Регион\n"
     "ФизическиеЛица|Физические лица|Физические лица|Справочник.ФизическиеЛица|Да: Пол "
     "ДатаРождения\n"
     "Контрагенты|Контрагенты|Контрагенты|Справочник.Контрагенты|Нет: ИНН "
     "ОсновноеКонтактноеЛицо /КонтактнаяИнформация Вид Телефон"},
    // the settings dialog preselects a register dimension whose type holds the catalog's reference
    {"register_dimensions_and_their_types",
     R"(Для Каждого Рег Из Метаданные.РегистрыСведений Цикл
            Для Каждого Изм Из Рег.Измерения Цикл
                Сообщить(Рег.Имя() + "." + Изм.Имя() + " " + Изм.Тип.Типы().Количество() + " "
                    + Изм.Тип.СодержитТип(Тип("СправочникСсылка.ФизическиеЛица")) + " "
                    + Изм.Тип.СодержитТип(Тип("СправочникСсылка.Клиенты")));
            КонецЦикла;
            Для Каждого Рес Из Рег.Ресурсы Цикл Сообщить("  " + Рес.Имя()); КонецЦикла;
        КонецЦикла;)",
     "КонтактнаяИнформация.Объект 2 Да Нет\nКонтактнаяИнформация.Вид 1 Нет Нет\n  Представление\n"
     "РодственныеСвязи.Лицо 1 Да Нет\nРодственныеСвязи.Родственник 1 Да Нет\n  "
     "ТелефонРодственника"},
    {"enumerations_and_their_values",
     R"(Для Каждого П Из Метаданные.Перечисления Цикл
            Стр = П.Имя() + ":";
            Для Каждого З Из П.ЗначенияПеречисления Цикл Стр = Стр + " " + З.Имя(); КонецЦикла;
            Сообщить(Стр);
        КонецЦикла;)",
     "Пол: Мужской Женский\nВидыКонтактов: Телефон Почта"},
    // scripts read a metadata object's name as a property
    {"name_as_a_property",
     R"(Для Каждого З Из Метаданные.Перечисления.Пол.ЗначенияПеречисления Цикл Сообщить(З.Имя); КонецЦикла;
        Сообщить(Метаданные.Справочники.Клиенты.Имя + " " + Метаданные.Справочники.Клиенты.Реквизиты.Телефон.Имя);)",
     "Мужской\nЖенский\nКлиенты Телефон"},
    {"find_by_name_any_case_and_by_index",
     R"(Сообщить(Метаданные.Справочники.Найти("клиенты").Имя());
        Сообщить(Метаданные.Справочники["Контрагенты"].Имя());
        Сообщить(Метаданные.Справочники[0].Имя() + " " + Метаданные.Справочники.Количество());
        Сообщить(Метаданные.Справочники.Найти("Нет") = Неопределено);
        Сообщить(Метаданные.Справочники.Клиенты.Реквизиты.Телефон.Тип.Типы()[0]);)",
     "Клиенты\nКонтрагенты\nКлиенты 3\nДа\nСтрока"},
    {"type_description_made_by_script",
     R"(О = Новый ОписаниеТипов("Строка, СправочникСсылка.Клиенты");
        Сообщить(О.СодержитТип(Тип("Строка")));
        Сообщить(О.СодержитТип(Тип("СправочникСсылка.Клиенты")));
        Сообщить(О.СодержитТип(Тип("Число")));)",
     "Да\nДа\nНет"},
    {"unknown_reference_type", R"(Т = Тип("СправочникСсылка.Нет");)", "",
     "Тип не определен (СправочникСсылка.Нет)"},
};
INSTANTIATE_TEST_SUITE_P(Metadata, Script, ::testing::ValuesIn(kMetadata),
                         [](const auto& i) { return std::string(i.param.name); });

const Case kObjects[] = {
    {"hierarchical_selection_in_order_with_levels",
     R"(В = Справочники.Клиенты.ВыбратьИерархически();
        Пока В.Следующий() Цикл
            Сообщить("" + В.Уровень() + " " + В.Наименование + " " + В.ЭтоГруппа + " [" + В.Родитель + "]");
        КонецЦикла;)",
     "0 Москва Да []\n1 Север Да [Москва]\n2 VIP Да [Север]\n3 Иванов Иван Иванович Нет [VIP]\n"
     "3 Петрова Анна Нет [VIP]\n2 Сидоров Пётр Павлович Оглы Нет [Север]\n1 Смирнова Нет [Москва]\n"
     "1 Без Телефона Клиент Нет [Москва]\n0 Санкт-Петербург Да []\n1 Кузнецов Алексей Нет "
     "[Санкт-Петербург]\n1 Удалённый Клиент Нет [Санкт-Петербург]\n0 Орлова Мария Сергеевна Нет "
     "[]"},
    {"select_children_of_a_group",
     R"(Гр = Справочники.Клиенты.НайтиПоНаименованию("Санкт-Петербург", Истина);
        В = Справочники.Клиенты.Выбрать(Гр);
        Пока В.Следующий() Цикл Сообщить(В.Наименование + " " + В.ПометкаУдаления + " " + В.Телефон); КонецЦикла;)",
     "Кузнецов Алексей Нет +79210000005\nУдалённый Клиент Да +79210000006"},
    {"references_compare_and_hash_by_the_item",
     R"(А = Справочники.Клиенты.НайтиПоКоду("000000004");
        Б = Справочники.Клиенты.НайтиПоНаименованию("иванов");
        Сообщить(А = Б);
        Сообщить(А <> Справочники.Клиенты.НайтиПоКоду("000000005"));
        С = Новый Соответствие; С.Вставить(А, "найден");
        Сообщить(С[Б]);
        М = Новый Массив; М.Добавить(А);
        Сообщить(М.Найти(Б));
        Сообщить(А.Ссылка = А);)",
     "Да\nДа\nнайден\n0\nДа"},
    {"reference_fields_and_type",
     R"(А = Справочники.Клиенты.НайтиПоКоду("000000004");
        Сообщить(А.Наименование + "|" + А.Код + "|" + А.Телефон + "|" + А.Пол + "|" + А.ДатаРождения + "|" + А.ЭтоГруппа);
        Сообщить(ТипЗнч(А) = Тип("СправочникСсылка.Клиенты"));
        Сообщить(ТипЗнч(А.Пол) = Тип("ПеречислениеСсылка.Пол"));
        Сообщить(А.Пол = Перечисления.Пол.Мужской);
        Сообщить(А.Родитель.Родитель.Родитель.Наименование);
        Сообщить(А.Родитель.Родитель.Родитель.Родитель.Пустая());)",
     "Иванов Иван Иванович|000000004|+79160000001|Мужской|17.05.1980 0:00:00|Нет\nДа\nДа\nДа\n"
     "Москва\nДа"},
    {"not_found_gives_the_empty_reference",
     R"(П = Справочники.Клиенты.НайтиПоКоду("999");
        Сообщить(П.Пустая());
        Сообщить(П = Справочники.Клиенты.ПустаяСсылка());
        Сообщить("[" + П + "][" + П.Наименование + "]");
        Сообщить(ЗначениеЗаполнено(П));
        Сообщить(Справочники.Клиенты.ПустаяСсылка() = Справочники.Контрагенты.ПустаяСсылка());)",
     "Да\nДа\n[][]\nНет\nНет"},
    {"unknown_attribute_is_the_platform_error",
     R"(А = Справочники.Клиенты.НайтиПоКоду("000000004"); Х = А.Адрес;)", "",
     "Поле объекта не обнаружено (Адрес)"},
    {"unknown_catalog_is_the_platform_error", R"(Х = Справочники.Товары;)", "",
     "Поле объекта не обнаружено (Товары)"},
    {"tabular_section_rows",
     R"(К = Справочники.Контрагенты.НайтиПоКоду("000000001");
        Сообщить(К.КонтактнаяИнформация.Количество());
        Для Каждого Стр Из К.КонтактнаяИнформация Цикл
            Сообщить("" + Стр.НомерСтроки + " " + Стр.Вид + " [" + Стр.Телефон + "] " + (Стр.Ссылка = К));
        КонецЦикла;)",
     "3\n1 Телефон [+74950000011] Да\n2 Почта [] Да\n3 Телефон [+74950000012] Да"},
    {"enumeration_values_by_name_and_in_brackets",
     R"(Сообщить(Перечисления.Пол.Женский);
        Сообщить(Перечисления["Пол"]["мужской"] = Перечисления.Пол.Мужской);
        Сообщить(Перечисления.Пол.ПустаяСсылка().Пустая());
        Сообщить(Перечисления.Пол.Женский <> Перечисления.Пол.Мужской);
        Х = Перечисления.Пол.Средний;)",
     "Женский\nДа\nДа\nДа", "Поле объекта не обнаружено (Средний)"},
    {"register_records_in_order",
     R"(Р = РегистрыСведений.КонтактнаяИнформация.Выбрать();
        Пока Р.Следующий() Цикл
            Сообщить("" + Р.Объект + " " + Р.Вид + " " + Р.Представление + " [" + Р.Комментарий + "] " + ТипЗнч(Р.Объект));
        КонецЦикла;)",
     "Волков Олег Игоревич Телефон +79170000021 [] СправочникСсылка.ФизическиеЛица\n"
     "Лебедева Ольга Телефон +79170000022 [] СправочникСсылка.ФизическиеЛица\n"
     "Зайцев Телефон +79170000023 [рабочий] СправочникСсылка.ФизическиеЛица\n"
     "Волков Олег Игоревич Почта volkov@example.invalid [] СправочникСсылка.ФизическиеЛица"},
    {"selection_before_next_has_no_current_item",
     R"(В = Справочники.Клиенты.Выбрать(); Х = В.Наименование;)", "", "Нет текущей записи выборки"},
    // an attribute of groups reads as Null on an item, as the platform's query gives it
    {"attribute_of_the_other_kind_of_row",
     R"(А = Справочники.Клиенты.НайтиПоКоду("000000004");
        Сообщить(А.Регион = Null);
        Сообщить(А.Родитель.Регион + "|" + (А.Родитель.Телефон = Null) + "|");)",
     "Да\n|Да|"},
};
INSTANTIATE_TEST_SUITE_P(Objects, Script, ::testing::ValuesIn(kObjects),
                         [](const auto& i) { return std::string(i.param.name); });

// The query the send operation builds over its recipient sources: one part
// per source (phone in an attribute, in a register, in a tabular section),
// joined by ОБЪЕДИНИТЬ ВСЕ, with the sex and hierarchy conditions.
constexpr const char* kSendQueryBuilder = R"(
Функция Часть(Н, Справочник, Телефон, Регистр = "", Связь = "", Таблица = "", ПолеПола = "", СИерархией = Ложь)
    ПС = Символы.ПС;
    Кат = "НужныйСправочник" + Н;
    Т = "ВЫБРАТЬ ";
    Если Регистр <> "" Тогда
        Т = Т + ПС + "НужныйРегистр" + Н + "." + Телефон + " как Номер, ";
    ИначеЕсли Таблица <> "" Тогда
        Т = Т + ПС + Кат + "_таб." + Телефон + " как Номер, ";
    Иначе
        Т = Т + ПС + Кат + "." + Телефон + " как Номер, ";
    КонецЕсли;
    Т = Т + ПС + Кат + ".Ссылка как Ссылка";
    Т = Т + ПС + "ИЗ" + ПС + "Справочник." + Справочник + " как " + Кат;
    Если Регистр <> "" Тогда
        Т = Т + ПС + "ЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений." + Регистр + " как НужныйРегистр" + Н
            + " ПО НужныйРегистр" + Н + "." + СокрЛП(Связь) + "=" + Кат + ".Ссылка";
    ИначеЕсли Таблица <> "" Тогда
        Т = Т + ПС + "ЛЕВОЕ СОЕДИНЕНИЕ Справочник." + Справочник + "." + Таблица + " как " + Кат + "_таб"
            + " ПО " + Кат + "_таб.Ссылка=" + Кат + ".Ссылка";
    КонецЕсли;
    Если ПолеПола <> "" Тогда
        Т = Т + ПС + "ГДЕ " + ПС + "(" + Кат + "." + ПолеПола + " = &Пол) ";
    КонецЕсли;
    Если СИерархией Тогда
        Т = Т + ?(ПолеПола <> "", " И ", " ГДЕ ") + ПС + Кат + ".ссылка в иерархии (&СписокКл) ";
    КонецЕсли;
    Возврат Т;
КонецФункции

Функция Объединить(Части)
    Текст = "";
    Для Каждого Ч Из Части Цикл
        Если Текст <> "" Тогда
            Текст = Текст + Символы.ПС + Символы.ПС + "ОБЪЕДИНИТЬ ВСЕ" + Символы.ПС;
        КонецЕсли;
        Текст = Текст + Ч;
    КонецЦикла;
    Возврат Текст;
КонецФункции

Процедура Показать(Запрос)
    В = Запрос.Выполнить().Выбрать();
    Пока В.Следующий() Цикл
        Если ЗначениеЗаполнено(В.Номер) Тогда
            Сообщить(СокрЛП(В.Номер) + " " + В.Ссылка);
        КонецЕсли;
    КонецЦикла;
КонецПроцедуры
)";

std::string sendQuery(const std::string& body) {
    return std::string(kSendQueryBuilder) + body;
}

const Case kSendQuery[] = {
    {"three_sources_without_conditions",
     R"(Ч = Новый Массив;
        Ч.Добавить(Часть("1", "Клиенты", "Телефон"));
        Ч.Добавить(Часть("2", "ФизическиеЛица", "Представление", "КонтактнаяИнформация", " Объект "));
        Ч.Добавить(Часть("3", "Контрагенты", "Телефон", , , "КонтактнаяИнформация"));
        З = Новый Запрос(Объединить(Ч));
        Показать(З);)",
     "+79160000001 Иванов Иван Иванович\n+79160000002 Петрова Анна\n"
     "+79160000003 Сидоров Пётр Павлович Оглы\n+79160000004 Смирнова\n"
     "+79210000005 Кузнецов Алексей\n+79210000006 Удалённый Клиент\n"
     "+79030000007 Орлова Мария Сергеевна\n"
     "+79170000021 Волков Олег Игоревич\nvolkov@example.invalid Волков Олег Игоревич\n"
     "+79170000022 Лебедева Ольга\n+79170000023 Зайцев\n"
     "+74950000011 ООО Ромашка\n+74950000012 ООО Ромашка\n"
     "+79260000013 ИП Васильков Василий Васильевич"},
    {"sex_and_a_group_list_for_every_part",
     R"(Ч = Новый Массив;
        Ч.Добавить(Часть("1", "Клиенты", "Телефон", , , , "Пол", Истина));
        Ч.Добавить(Часть("2", "ФизическиеЛица", "Представление", "КонтактнаяИнформация", "Объект", , "Пол", Истина));
        З = Новый Запрос(Объединить(Ч));
        З.УстановитьПараметр("Пол", Перечисления.Пол.Женский);
        Список = Новый СписокЗначений;
        Список.Добавить(Справочники.Клиенты.НайтиПоНаименованию("Москва", Истина));
        З.УстановитьПараметр("СписокКл", Список);
        Показать(З);)",
     "+79160000002 Петрова Анна\n+79160000004 Смирнова"},
    {"a_nested_group_and_an_item_in_the_list",
     R"(З = Новый Запрос(Часть("1", "Клиенты", "Телефон", , , , , Истина));
        Список = Новый Массив;
        Список.Добавить(Справочники.Клиенты.НайтиПоНаименованию("VIP", Истина));
        Список.Добавить(Справочники.Клиенты.НайтиПоКоду("000000010"));
        З.УстановитьПараметр("СписокКл", Список);
        Показать(З);)",
     "+79160000001 Иванов Иван Иванович\n+79160000002 Петрова Анна\n+79210000005 Кузнецов Алексей"},
    {"a_phone_field_that_the_catalog_lacks",
     R"(З = Новый Запрос(Часть("1", "Клиенты", "Телефоны"));
        Показать(З);)",
     "", "{(2, 1)}: Поле не найдено \"НужныйСправочник1.Телефоны\""},
};
INSTANTIATE_TEST_SUITE_P(SendQuery, Script, ::testing::ValuesIn(kSendQuery),
                         [](const auto& i) { return std::string(i.param.name); });

struct BadDescription {
    const char* name;
    const char* json;
    const char* message; // part of the error text
};

class Descriptions : public ::testing::TestWithParam<BadDescription> {};

TEST_P(Descriptions, AreRefusedWithWhereAndWhat) {
    const BadDescription& c = GetParam();
    std::string path = tempPath(std::string("bad_") + c.name);
    try {
        createInfobase(c.json, path);
        ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

const BadDescription kBad[] = {
    {"not_json", "{", "not JSON"},
    {"unknown_type", R"({"catalogs":[{"name":"А","attributes":[{"name":"Б","type":"Цвет"}]}]})",
     "catalog А.Б: unknown type Цвет"},
    {"type_of_a_missing_catalog",
     R"({"catalogs":[{"name":"А","attributes":[{"name":"Б","type":"СправочникСсылка.Нет"}]}]})",
     "no catalog Нет"},
    // names end up in SQL: only identifiers pass
    {"name_that_is_not_an_identifier", R"({"catalogs":[{"name":"А; DROP TABLE x"}]})",
     "is not a valid name"},
    {"composite_with_a_primitive",
     R"({"catalogs":[{"name":"А","attributes":[{"name":"Б","type":["Строка","СправочникСсылка.А"]}]}]})",
     "a composite type holds references only"},
    {"ref_used_twice", R"({"catalogs":[{"name":"А","data":[{"ref":"x"},{"ref":"x"}]}]})",
     "ref \"x\" is used twice"},
    {"reference_to_nothing",
     R"({"catalogs":[{"name":"А","attributes":[{"name":"Б","type":"СправочникСсылка.А"}],
         "data":[{"values":{"Б":"nowhere"}}]}]})",
     "\"nowhere\" is not a value of the field's type"},
    {"unknown_attribute_in_data", R"({"catalogs":[{"name":"А","data":[{"values":{"Б":"1"}}]}]})",
     "no attribute Б"},
    {"group_without_hierarchy", R"({"catalogs":[{"name":"А","data":[{"group":true}]}]})",
     "a group in a catalog without hierarchy"},
    {"bad_date",
     R"({"catalogs":[{"name":"А","attributes":[{"name":"Д","type":"Дата"}],"data":[{"values":{"Д":"2024-02-30"}}]}]})",
     "no such date 2024-02-30"},
    {"item_value_for_a_group_attribute",
     R"({"catalogs":[{"name":"А","hierarchical":true,"attributes":[{"name":"Р","type":"Строка","use":"folder"}],
         "data":[{"values":{"Р":"x"}}]}]})",
     "the attribute does not apply to this kind of row"},
};
INSTANTIATE_TEST_SUITE_P(Bad, Descriptions, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

// Saved settings and query parameters keep references: the same description
// must give the same references every time it is loaded.
TEST(Infobase, ReferencesAreStableAcrossReloadsAndTheFileKeepsItsConfiguration) {
    std::string second = tempPath("demo_again");
    auto again = createInfobaseFromFile(DEMO_INFOBASE, second);
    auto first = Infobase::open(DemoInfobase::path());
    const Configuration& c = first->configuration();
    ASSERT_EQ(c.catalogs.size(), 3u);
    EXPECT_EQ(toUtf8(c.name), "ДемоБаза");
    for (const Catalog& cat : c.catalogs) {
        std::string sql = "SELECT _id, _uuid, _description FROM " + cat.table + " ORDER BY _id";
        auto a = first->database().prepare(sql);
        auto b = again->database().prepare(sql);
        while (a->step()) {
            ASSERT_TRUE(b->step());
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(a->column(i), b->column(i));
        }
        EXPECT_FALSE(b->step());
    }
    again.reset();
    std::filesystem::remove(second);
}

// Finished statements are kept and handed out again for the same SQL: one
// taken again starts from its first row with no parameter left bound, and two
// open at once with the same SQL step independently.
TEST(Database, StatementsTakenAgainStartAfresh) {
    std::string path = tempPath("statements");
    {
        auto db = openSqlite(path, true);
        db->execute("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3)");
        const std::string sql = "SELECT n FROM t WHERE ?1 IS NULL OR n > ?1 ORDER BY n";
        auto rows = [&](SqlStatement& st) {
            std::vector<SqlValue> out;
            while (st.step())
                out.push_back(st.column(0));
            return out;
        };
        const std::vector<SqlValue> all = {int64_t(1), int64_t(2), int64_t(3)};
        {
            auto first = db->prepare(sql);
            first->bind(1, int64_t(1));
            ASSERT_TRUE(first->step());
            auto second = db->prepare(sql);
            EXPECT_EQ(rows(*second), all);
            ASSERT_TRUE(first->step());
            EXPECT_EQ(first->column(0), SqlValue(int64_t(3)));
        } // the first one dropped in the middle of its rows, its parameter bound
        for (int round = 0; round < 2; ++round) {
            auto again = db->prepare(sql);
            EXPECT_EQ(rows(*again), all) << "round " << round;
        }
        db->execute("INSERT INTO t VALUES (4)");
        EXPECT_EQ(rows(*db->prepare(sql)).size(), 4u);
        db->execute("ALTER TABLE t ADD COLUMN m INTEGER");
        EXPECT_EQ(rows(*db->prepare(sql)).size(), 4u) << "kept across a schema change";
    }
    std::filesystem::remove(path);
}

TEST(Infobase, OpeningSomethingElseSaysWhat) {
    EXPECT_THROW(Infobase::open(tempPath("missing")), DatabaseError);
}

} // namespace
} // namespace bsl::infobase
