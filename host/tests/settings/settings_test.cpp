// Saved settings as scripts use them: what one run saves the next run finds,
// per user, for every kind of value the processing keeps, and the common
// settings storage by its keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"
#include "platform/settings/register_settings.h"

namespace bsl::settings {
namespace {

struct Outcome {
    std::string output;
    std::string error;
};

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
        : folder_(std::filesystem::path(::testing::TempDir()) /
                  ("settings_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~SettingsFixture() override {
        std::error_code ignored; // a leftover temporary folder is harmless
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string settingsFile() const { return (folder_ / "base.sqlite.settings").string(); }

    // The demo infobase, made once per test in the test's folder.
    std::shared_ptr<infobase::Infobase> infobase() {
        std::string path = (folder_ / "base.sqlite").string();
        if (!std::filesystem::exists(path)) infobase::createInfobaseFromFile(DEMO_INFOBASE, path);
        return infobase::Infobase::open(path);
    }

    // One run of a session: a fresh interpreter over the same settings file.
    Outcome run(const std::string& source, const std::string& user = "Администратор",
                Generation generation = Generation::V83, bool withInfobase = false) {
        Outcome out;
        std::vector<std::string> lines;
        try {
            HostSettings hs;
            hs.generation = generation;
            Interpreter in(hs);
            registerStandardLibrary(in);
            in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
            if (withInfobase) infobase::registerInfobase(in, infobase());
            registerSettings(in, std::make_shared<SavedSettings>(settingsFile(), fromUtf8(user),
                                                                 u("Полное Имя")));
            auto m = in.instantiate(in.compile(fromUtf8(source), U"Тест"));
            in.run(*m);
        } catch (const ScriptError& e) {
            out.error = toUtf8(e.text());
        }
        for (size_t i = 0; i < lines.size(); ++i)
            out.output += (i ? "\n" : "") + lines[i];
        return out;
    }

    std::filesystem::path folder_;
};

// One kind of value: saved by one run as З, shown by the next from В.
struct KindCase {
    const char* name;
    const char* make; // statements that leave the value in З
    const char* show; // statements that print В
    const char* expected;
    bool infobase = false;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedValueKinds : public SettingsFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SavedValueKinds, SecondRunFindsWhatTheFirstSaved) {
    const KindCase& c = GetParam();
    auto first = run(std::string(c.make) + "\nСохранитьЗначение(\"Ключ\", З);\n"
                                           "ХранилищеОбщихНастроек.Сохранить(\"Pelorin\", "
                                           "\"НастройкиОтправки\", З);",
                     "Администратор", Generation::V83, c.infobase);
    ASSERT_EQ(first.error, "");
    auto second = run(std::string("В = ВосстановитьЗначение(\"Ключ\");\n") + c.show,
                      "Администратор", Generation::V83, c.infobase);
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(second.output, c.expected);
    auto common = run(std::string("В = ХранилищеОбщихНастроек.Загрузить(\"Pelorin\", "
                                  "\"НастройкиОтправки\");\n") +
                          c.show,
                      "Администратор", Generation::V83, c.infobase);
    ASSERT_EQ(common.error, "");
    EXPECT_EQ(common.output, c.expected);
}

const KindCase kKinds[] = {
    {"string", R"(З = "Текст с ""кавычками"", {скобками} и" + Символы.ПС + "строкой";)",
     R"(Сообщить(ТипЗнч(В) = Тип("Строка")); Сообщить(В);)",
     "Да\nТекст с \"кавычками\", {скобками} и\nстрокой"},
    {"number", "З = -12345678901234567890.125;",
     R"(Сообщить(ТипЗнч(В) = Тип("Число")); Сообщить(В = -12345678901234567890.125);)", "Да\nДа"},
    {"boolean", "З = Истина;", R"(Сообщить(ТипЗнч(В) = Тип("Булево")); Сообщить(В);)", "Да\nДа"},
    {"date", "З = Дата(2024, 2, 29, 23, 59, 58);",
     R"(Сообщить(ТипЗнч(В) = Тип("Дата")); Сообщить(Формат(В, "ДФ=yyyyMMddHHmmss"));)",
     "Да\n20240229235958"},
    // Saving Неопределено is a value saved: the next run reads it back as such.
    {"undefined", "З = Неопределено;", R"(Сообщить(В = Неопределено);)", "Да"},
    {"value_list",
     R"(З = Новый СписокЗначений;
З.Добавить("Nomvex", "Подпись по умолчанию", Истина);
З.Добавить(7);)",
     R"(Сообщить(В.Количество());
Для Каждого Э Из В Цикл
    Сообщить(Строка(Э.Значение) + "|" + Э.Представление + "|" + Э.Пометка);
КонецЦикла;)",
     "2\nNomvex|Подпись по умолчанию|Да\n7||Нет"},
    {"nested_array", R"(З = Новый Массив; З.Добавить("а"); З.Добавить(Новый Массив(2));)",
     R"(Сообщить(В.Количество()); Сообщить(В[0]); Сообщить(В[1].Количество()); Сообщить(В[1][0] = Неопределено);)",
     "2\nа\n2\nДа"},
    {"structure",
     R"(З = Новый Структура("Логин, Порт", "user", 7214); З.Вставить("Вложенная", Новый Структура("А", 1));)",
     R"(Сообщить(В.Логин); Сообщить(Формат(В.Порт + 1, "ЧГ=0")); Сообщить(В.Вложенная.А);)",
     "user\n7215\n1"},
    {"map",
     R"(З = Новый Соответствие; З.Вставить(1, "один"); З.Вставить("два", Дата(2020, 1, 1));)",
     R"(Сообщить(В[1]); Сообщить(Формат(Год(В["два"]), "ЧГ=0")); Сообщить(В.Количество());)",
     "один\n2020\n2"},
    {"value_table",
     R"(З = Новый ТаблицаЗначений;
З.Колонки.Добавить("Справочник", , "Источник", 20);
З.Колонки.Добавить("Телефон");
С = З.Добавить(); С.Справочник = "Клиенты"; С.Телефон = "Телефон";
С = З.Добавить(); С.Справочник = "Контрагенты";)",
     R"(Сообщить(В.Колонки.Количество()); Сообщить(В.Колонки[0].Заголовок + " " + В.Колонки[0].Ширина);
Сообщить(В.Количество()); Сообщить(В[0].Телефон); Сообщить(В[1].Справочник); Сообщить(В[1].Телефон = Неопределено);)",
     "2\nИсточник 20\n2\nТелефон\nКонтрагенты\nДа"},
    // A reference comes back as the same reference of the infobase, and
    // inside a collection too.
    {"catalog_reference",
     R"(З = Новый Массив; З.Добавить(Справочники.Клиенты.НайтиПоКоду("000000004")); З.Добавить(Справочники.Клиенты.ПустаяСсылка());)",
     R"(Сообщить(В[0] = Справочники.Клиенты.НайтиПоКоду("000000004")); Сообщить(ТипЗнч(В[0]) = Тип("СправочникСсылка.Клиенты")); Сообщить(В[0].Код);
Сообщить(В[1] = Справочники.Клиенты.ПустаяСсылка());)",
     "Да\nДа\n000000004\nДа", true},
    {"enum_reference", "З = Перечисления.Пол.Женский;",
     R"(Сообщить(В = Перечисления.Пол.Женский); Сообщить(В = Перечисления.Пол.Мужской);)",
     "Да\nНет", true},
};

INSTANTIATE_TEST_SUITE_P(Settings, SavedValueKinds, ::testing::ValuesIn(kKinds));

TEST_F(SettingsFixture, EachUserHasTheirOwnValues) {
    ASSERT_EQ(run(R"(СохранитьЗначение("Поле_Логин", "иванов");
ХранилищеОбщихНастроек.Сохранить("Pelorin", "НастройкиОтправки", "его"))",
                  "Иванов")
                  .error,
              "");
    ASSERT_EQ(run(R"(СохранитьЗначение("Поле_Логин", "петров"))", "Петров").error, "");
    EXPECT_EQ(run(R"(Сообщить(ВосстановитьЗначение("Поле_Логин")))", "Иванов").output, "иванов");
    EXPECT_EQ(run(R"(Сообщить(ВосстановитьЗначение("Поле_Логин")))", "Петров").output, "петров");
    EXPECT_EQ(run(R"(Сообщить(ВосстановитьЗначение("Поле_Логин") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin", "НастройкиОтправки") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin", "НастройкиОтправки", , "Иванов"));)",
                  "Сидоров")
                  .output,
              "Да\nДа\nего");
}

TEST_F(SettingsFixture, MissingKeysAreUndefined) {
    ASSERT_EQ(run(R"(ХранилищеОбщихНастроек.Сохранить("Объект", "Настройка", 1);
СохранитьЗначение("Есть", 1);)")
                  .error,
              "");
    auto out = run(R"(Сообщить(ВосстановитьЗначение("Нет") = Неопределено);
Сообщить(ВосстановитьЗначение("есть") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Объект", "Другая") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Другой", "Настройка") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Объект") = Неопределено);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Объект", "Настройка"));)");
    ASSERT_EQ(out.error, "");
    // Keys are compared as written (assumed): "есть" is not "Есть".
    EXPECT_EQ(out.output, "Да\nДа\nДа\nДа\nДа\n1");
}

TEST_F(SettingsFixture, CommonStorageKeysAreSeparate) {
    ASSERT_EQ(run(R"(ХранилищеОбщихНастроек.Сохранить("Pelorin", "А", 1);
ХранилищеОбщихНастроек.Сохранить("Pelorin", "Б", 2);
ХранилищеОбщихНастроек.Сохранить("Другая", "А", 3);
ХранилищеОбщихНастроек.Сохранить("Pelorin", , 4);
ХранилищеОбщихНастроек.Сохранить("Pelorin", "А", 5);
СохранитьЗначение("А", 6);)")
                  .error,
              "");
    auto out = run(R"(Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin", "А"));
Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin", "Б"));
Сообщить(ХранилищеОбщихНастроек.Загрузить("Другая", "А"));
Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin"));
Сообщить(ВосстановитьЗначение("А"));)");
    EXPECT_EQ(out.output, "5\n2\n3\n4\n6");
}

TEST_F(SettingsFixture, UserNames) {
    EXPECT_EQ(
        run("Сообщить(ИмяПользователя()); Сообщить(ПолноеИмяПользователя());", "Кассир").output,
        "Кассир\nПолное Имя");
}

TEST_F(SettingsFixture, CommonStorageCameWith82) {
    EXPECT_EQ(run("Х = ХранилищеОбщихНастроек;", "А", Generation::V81).error,
              "Переменная не определена (ХранилищеОбщихНастроек)");
    EXPECT_EQ(run("Х = ХранилищеОбщихНастроек;", "А", Generation::V82).error, "");
    // The per-user values are there in every 8.x generation.
    EXPECT_EQ(run(R"(СохранитьЗначение("К", 1); Сообщить(ВосстановитьЗначение("К"));)", "А",
                  Generation::V81)
                  .output,
              "1");
}

TEST_F(SettingsFixture, ValueWithoutInternalFormIsRefusedAndNothingSaved) {
    auto out = run(R"(С = Новый Соответствие; С.Вставить(1, 2);
Для Каждого КЗ Из С Цикл
    Попытка
        СохранитьЗначение("К", КЗ);
    Исключение
        Сообщить(ОписаниеОшибки());
    КонецПопытки;
КонецЦикла;
Сообщить(ВосстановитьЗначение("К") = Неопределено);)");
    EXPECT_EQ(out.output,
              "{Тест(4)}: Значение типа КлючИЗначение не может быть представлено во внутреннем "
              "формате\nДа");
}

TEST_F(SettingsFixture, ReferenceWithoutTheInfobaseIsNotRead) {
    ASSERT_EQ(run(R"(СохранитьЗначение("К", Перечисления.Пол.Мужской))", "А", Generation::V83, true)
                  .error,
              "");
    EXPECT_EQ(run(R"(В = ВосстановитьЗначение("К"))", "А").error,
              "Неправильный формат строки внутреннего представления значения");
}

TEST_F(SettingsFixture, PresetsFromJsonAndSnapshot) {
    {
        SavedSettings preset(settingsFile(), u("Иванов"));
        preset.preset(nlohmann::json::parse(R"({
            "Иванов": {
                "values": {"Поле_Логин": "ivanov", "РеквизитПорт": 7214, "ИспользоватьSSL23": true,
                           "ТекПодпись": null, "СписокПодисей": {"internal": "{\"VL\",{{\"S\",\"Nomvex\"},\"\",0}}"}},
                "common": [{"object": "Pelorin", "settings": "НастройкиОтправки", "value": "x"}]
            }})"));
    }
    auto out = run(R"(Сообщить(ВосстановитьЗначение("Поле_Логин"));
Сообщить(Формат(ВосстановитьЗначение("РеквизитПорт") + 1, "ЧГ=0"));
Сообщить(ВосстановитьЗначение("ИспользоватьSSL23"));
Сообщить(ВосстановитьЗначение("ТекПодпись") = Неопределено);
Сообщить(ВосстановитьЗначение("СписокПодисей")[0].Значение);
Сообщить(ХранилищеОбщихНастроек.Загрузить("Pelorin", "НастройкиОтправки"));
СохранитьЗначение("Новый", "да");)",
                   "Иванов");
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.output, "ivanov\n7215\nДа\nДа\nNomvex\nx");
    nlohmann::json snapshot = SavedSettings(settingsFile(), u("Иванов")).snapshot();
    EXPECT_EQ(snapshot["Иванов"]["values"]["Новый"]["internal"], "{\"S\",\"да\"}");
    EXPECT_EQ(snapshot["Иванов"]["values"]["РеквизитПорт"]["internal"], "{\"N\",7214}");
    EXPECT_EQ(snapshot["Иванов"]["common"][0]["object"], "Pelorin");
    EXPECT_EQ(snapshot["Иванов"]["common"][0]["value"]["internal"], "{\"S\",\"x\"}");
}

TEST_F(SettingsFixture, PresetsFromScriptValues) {
    {
        Interpreter in;
        registerStandardLibrary(in);
        infobase::registerInfobase(in, infobase());
        auto saved = std::make_shared<SavedSettings>(settingsFile(), u("Иванов"));
        registerSettings(in, saved);
        auto m = in.instantiate(in.compile(
            U"Перем Значение Экспорт; Значение = Справочники.Клиенты.НайтиПоКоду(\"000000004\");",
            U"Подготовка"));
        in.run(*m);
        saved->presetValue(in, u("Иванов"), u("Клиент"), m->variable(0));
    }
    auto out =
        run(R"(Сообщить(ВосстановитьЗначение("Клиент").Код))", "Иванов", Generation::V83, true);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.output, "000000004");
}

TEST_F(SettingsFixture, FileThatIsNotOursIsRefusedNamingIt) {
    std::ofstream(settingsFile()) << "{\"something\": 1}";
    try {
        SavedSettings s(settingsFile(), u("А"));
        FAIL() << "accepted a foreign file";
    } catch (const SettingsFileError& e) {
        EXPECT_NE(std::string(e.what()).find(settingsFile()), std::string::npos) << e.what();
    }
}

TEST_F(SettingsFixture, BesideTheInfobase) {
    EXPECT_EQ(SavedSettings::besideInfobase("/data/base.sqlite"), "/data/base.sqlite.settings");
}

// 7.7 keeps the report's settings the same way, per infobase user and from
// one run to the next, in 7.7's own internal form.
TEST_F(SettingsFixture, SavedValuesOf77SurviveTheRun) {
    auto first = run(R"(Перем Т, С;
Т = СоздатьОбъект("ТаблицаЗначений");
Т.НоваяКолонка("Справочник", "Строка", 50, , "Источник", 20);
Т.НоваяКолонка("Активный");
Т.НоваяСтрока(); Т.Справочник = "Клиенты"; Т.Активный = "Да";
С = СоздатьОбъект("СписокЗначений");
С.ДобавитьЗначение("Nomvex"); С.ДобавитьЗначение("Другая", "другая подпись");
СохранитьЗначение("ТзСправ", ЗначениеВСтрокуВнутр(Т));
СохранитьЗначение("СписокПодисей", С);
СохранитьЗначение("ТекПодпись", 2);
СохранитьЗначение("Логин", "иванов");)",
                     "Иванов", Generation::V77);
    ASSERT_EQ(first.error, "");
    auto second = run(R"(Перем Т, С, Д, П;
Т = ЗначениеИзСтрокиВнутр(ВосстановитьЗначение("ТзСправ"));
Сообщить(Т.КоличествоСтрок()); Сообщить(Т.ПолучитьЗначение(1, "Справочник"));
С = ВосстановитьЗначение("СписокПодисей");
Сообщить(С.РазмерСписка()); Сообщить(С.ПолучитьЗначение(ВосстановитьЗначение("ТекПодпись"), П)); Сообщить(П);
Д = СоздатьОбъект("СписокЗначений");
ВосстановитьЗначение("СписокПодисей", Д);
Сообщить(Д.РазмерСписка());
Сообщить(ВосстановитьЗначение("Логин")); Сообщить(ИмяПользователя());
Сообщить(ТипЗначения(ВосстановитьЗначение("Нет")));)",
                      "Иванов", Generation::V77);
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(second.output, "1\nКлиенты\n2\nДругая\nдругая подпись\n2\nиванов\nИванов\n0");
    EXPECT_EQ(
        run(R"(Сообщить(ТипЗначения(ВосстановитьЗначение("Логин")));)", "Петров", Generation::V77)
            .output,
        "0");
    // The file holds 7.7's brace form of the list, as the platform would.
    SavedSettings saved(settingsFile(), u("Иванов"));
    auto list = saved.savedValue(u("Иванов"), u("СписокПодисей"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(toUtf8(*list), R"({"VL",{{{"S","0","0","0","0","0","Nomvex"},""},)"
                             R"({{"S","0","0","0","0","0","Другая"},"другая подпись"}}})");
}

TEST_F(SettingsFixture, NoCommonSettingsStorageIn77) {
    EXPECT_EQ(run(R"(Перем Х; Х = ХранилищеОбщихНастроек;)", "Иванов", Generation::V77).error,
              "Переменная не определена (ХранилищеОбщихНастроек)");
}

} // namespace
} // namespace bsl::settings
