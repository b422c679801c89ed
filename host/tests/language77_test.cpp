// The 7.7 dialect of the language: its statements, its one-pass compiler and
// its values, as tables of modules with what they print or the compile error
// they stop with (nothing of such a module runs). Then the 8.x syntax 7.7
// refuses and the 7.7 syntax 8.x refuses.
#include <gtest/gtest.h>

#include "table_test.h"

namespace bsl::test {
namespace {

const Case kStatements77[] = {
    {"if_elsif_else",
     "Для Н = 1 По 3 Цикл Если Н = 1 Тогда Сообщить(\"а\") ИначеЕсли Н = 2 Тогда "
     "Сообщить(\"б\") Иначе Сообщить(\"в\") КонецЕсли; КонецЦикла;",
     "а\nб\nв"},
    {"while_break_continue",
     "Н = 0; Пока 1 = 1 Цикл Н = Н + 1; Если Н = 2 Тогда Продолжить; КонецЕсли; Если Н > 3 "
     "Тогда Прервать; КонецЕсли; Сообщить(Н); КонецЦикла;",
     "1\n3"},
    {"ternary", "Сообщить(?(1 > 2, \"да\", \"нет\")); Сообщить(?(2 > 1, 10, 20));", "нет\n10"},
    {"english_keywords", "If 1 = 1 Then Message(\"да\"); EndIf;", "да"},
    {"try_except",
     "Попытка Х = 1 / 0; Сообщить(\"не здесь\"); Исключение Сообщить(ОписаниеОшибки()); "
     "КонецПопытки;",
     "{Тест(1)}: Деление на 0"},
    {"bare_raise_in_handler_passes_the_error_on",
     "Попытка\n Попытка Х = 1 / 0; Исключение Сообщить(\"внутри\"); ВызватьИсключение; "
     "КонецПопытки;\nИсключение Сообщить(\"снаружи\"); КонецПопытки;",
     "внутри\nснаружи"},
    {"multiline_string_keeps_the_line_break", "С = \"раз\n  |два\";\nСообщить(С);", "раз\nдва"},
    {"comment", "// Сообщить(1);\nСообщить(2); // хвост", "2"},
    {"goto_forward", "Сообщить(1); Перейти ~Дальше; Сообщить(2);\n~Дальше: Сообщить(3);", "1\n3"},
    {"goto_backward_makes_a_loop",
     "Н = 0;\n~Снова: Н = Н + 1; Если Н < 3 Тогда Перейти ~Снова; КонецЕсли; Сообщить(Н);", "3"},
    {"goto_out_of_a_loop_and_a_handler",
     "Для Н = 1 По 10 Цикл Попытка Если Н = 2 Тогда Перейти ~Вон; КонецЕсли; Исключение "
     "КонецПопытки; Сообщить(Н); КонецЦикла;\n~Вон:\nСообщить(\"вышли на \" + Н);",
     "1\nвышли на 2"},
    {"goto_in_a_procedure",
     "Процедура П(Х)\n Если Х = 0 Тогда Перейти ~Конец; КонецЕсли; Сообщить(Х);\n~Конец:\n"
     "КонецПроцедуры\nП(0); П(5);",
     "5"},
    {"forward_declaration_lets_a_call_come_first",
     "Функция Б(Х) Далее\nПроцедура А() Сообщить(Б(2)); КонецПроцедуры\n"
     "Функция Б(Х) Возврат Х * 10; КонецФункции\nА();",
     "20"},
    {"forward_declaration_with_export_and_defaults",
     "Процедура Б(Знач Х, У = 1) Экспорт Далее\nПроцедура А() Б(1); КонецПроцедуры\n"
     "Процедура Б(Знач Х, У = 1) Экспорт Сообщить(Х + У); КонецПроцедуры\nА();",
     "2"},
    {"a_method_calls_itself",
     "Функция Ф(Н) Если Н <= 1 Тогда Возврат 1; КонецЕсли; Возврат Н * Ф(Н - 1); КонецФункции\n"
     "Сообщить(Ф(5));",
     "120"},
    {"module_order_variables_methods_statements",
     "Перем А;\nПроцедура П() А = А + 1; КонецПроцедуры\nА = 1; П(); Сообщить(А);", "2"},
    {"params_by_reference_are_written_back",
     "Процедура Изм(П, Знач З) П = П + 1; З = З + 1; КонецПроцедуры\nХ = 1; У = 1; Изм(Х, У); "
     "Сообщить(Х); Сообщить(У);",
     "2\n1"},
    {"skipped_middle_argument_arrives_empty",
     "Процедура П(А, Б, В) Сообщить(\"[\" + Б + \"]\" + В); КонецПроцедуры\nП(1, , 3);", "[]3"},
    {"context_gives_exported_members",
     "Перем А Экспорт;\nПерем Б;\nФункция Удвоить(Х) Экспорт Возврат Х * 2; КонецФункции\n"
     "А = 5; К = Контекст; Сообщить(К.А); Сообщить(К.Удвоить(К.А)); К.А = 7; Сообщить(А);",
     "5\n10\n7"},
    {"context_is_the_same_module", "К = Контекст; Если К = Контекст Тогда Сообщить(1); КонецЕсли;",
     "1"},
    // the module keeps its own Контекст without keeping itself alive (no leak)
    {"module_holds_its_own_context",
     "Перем К Экспорт;\nК = Контекст; Если К.К = Контекст Тогда Сообщить(1); КонецЕсли;", "1"},
    {"context_hides_what_is_not_exported", "Перем Б;\nК = Контекст; Сообщить(К.Б);", "",
     "Поле объекта не обнаружено (Б)"},
};
BSL_CASE_TABLE(Statements77, kStatements77, Generation::V77);

// assumption (docs/host.md, "The 7.7 dialect"): a comparison or И/ИЛИ/НЕ used
// as a value gives the number 1 or 0; a two-digit year below 30 is 20xx; a
// date shows as ДД.ММ.ГГГГ, the empty date as blanks between the points; a
// text reads as the number at its start, 0 when none.
const Case kValues77[] = {
    {"numbers_show_with_a_point", "Сообщить(12.5); Сообщить(-0.25); Сообщить(1234567.5);",
     "12.5\n-0.25\n1234567.5"},
    {"number_joined_to_text", "Сообщить(\"Итого: \" + 1500.75);", "Итого: 1500.75"},
    {"text_plus_number_and_number_plus_text", "Сообщить(\"5\" + 1); Сообщить(1 + \"5\");", "51\n6"},
    {"text_without_a_number_is_zero", "Сообщить(1 + \"абв\"); Сообщить(2 + \" 3.5р\");", "1\n5.5"},
    {"day_first_date_literals",
     "Сообщить('31.01.2024'); Сообщить('31.01.24'); Сообщить('1.2.99'); Сообщить('07.03.2029');",
     "31.01.2024\n31.01.2024\n01.02.1999\n07.03.2029"},
    {"empty_date_literal",
     "Д = '  .  .    '; Сообщить(\"[\" + Д + \"]\"); Д = '00.00.00';"
     "Если Д = '  .  .  ' Тогда Сообщить(\"пусто\"); КонецЕсли;",
     "[  .  .    ]\nпусто"},
    {"date_plus_number_moves_by_days",
     "Сообщить('31.01.2024' + 1); Сообщить('01.03.2024' - 1); Сообщить('31.12.2023' + 366);",
     "01.02.2024\n29.02.2024\n31.12.2024"},
    {"date_minus_date_is_days",
     "Сообщить('01.03.2024' - '01.02.2024'); Сообщить('01.01.2024' - '01.01.2025');", "29\n-366"},
    {"dates_compare", "Если '01.02.2024' > '31.01.2024' Тогда Сообщить(\"позже\"); КонецЕсли;",
     "позже"},
    {"comparison_as_a_value_is_one_or_zero",
     "Х = (1 < 2); Сообщить(Х); Х = (1 = 2); Сообщить(Х); Сообщить((1 = 1) И (2 = 3)); "
     "Сообщить(НЕ 0); Сообщить((1 = 2) ИЛИ 5);",
     "1\n0\n0\n1\n1"},
    {"numbers_and_texts_as_conditions",
     "Перем П;\nЕсли 5 Тогда Сообщить(\"а\"); КонецЕсли; Если 0 Тогда Сообщить(\"б\"); "
     "КонецЕсли; Если П Тогда Иначе Сообщить(\"пусто\"); КонецЕсли;",
     "а\nпусто"},
    {"texts_in_multiplication",
     "Сообщить(\"3\" * 2); Сообщить(\"7\" / \"2\"); Сообщить(\"7\" % 4);", "6\n3.5\n3"},
    {"for_counts_with_numbers", "Для Н = 1 По \"3\" Цикл Сообщить(Н); КонецЦикла;", "1\n2\n3"},
    {"division_by_zero", "Х = 1 / 0;", "", "Деление на 0"},
};
BSL_CASE_TABLE(Values77, kValues77, Generation::V77);

// A module that does not compile runs nothing: the Сообщить before the
// error prints nothing. assumption (docs/host.md, "The 7.7 dialect"): the
// wording of the Далее, label and ВызватьИсключение messages.
const Case kCompileErrors77[] = {
    {"unknown_variable", "Сообщить(\"до\");\nСообщить(Х);", "", "Переменная не определена (Х)"},
    {"unknown_procedure", "Сообщить(\"до\");\nНеизвестная();", "",
     "Процедура или функция с указанным именем не определена (Неизвестная)"},
    {"call_before_definition_without_forward",
     "Процедура А() Б(); КонецПроцедуры\nПроцедура Б() КонецПроцедуры\nСообщить(\"до\"); А();", "",
     "Процедура или функция с указанным именем не определена (Б)"},
    {"body_calls_a_method_defined_later_is_fine_once_defined",
     "Процедура Б() Сообщить(\"б\"); КонецПроцедуры\nБ();", "б"},
    {"forward_header_must_match",
     "Процедура Б(Х) Далее\nПроцедура А() Б(1); КонецПроцедуры\nПроцедура Б(Х, У) "
     "КонецПроцедуры",
     "", "Определение процедуры или функции не совпадает с предварительным объявлением (Б)"},
    {"forward_header_must_match_by_value",
     "Процедура Б(Х) Далее\nПроцедура Б(Знач Х) КонецПроцедуры", "",
     "Определение процедуры или функции не совпадает с предварительным объявлением (Б)"},
    {"forward_header_must_match_kind", "Функция Б() Далее\nПроцедура Б() КонецПроцедуры", "",
     "Определение процедуры или функции не совпадает с предварительным объявлением (Б)"},
    {"forward_without_definition", "Процедура Б() Далее\nСообщить(\"до\");", "",
     "Процедура или функция с указанным именем не определена (Б)"},
    {"forward_after_definition", "Процедура Б() КонецПроцедуры\nПроцедура Б() Далее", "",
     "Процедура или функция с указанным именем уже определена (Б)"},
    {"variables_after_methods", "Процедура П() КонецПроцедуры\nПерем А;", "",
     "Объявления переменных должны предшествовать операторам"},
    {"methods_after_statements", "А = 1;\nПроцедура П() КонецПроцедуры", "", "Ожидается оператор"},
    {"raise_outside_a_handler", "ВызватьИсключение;", "",
     "Оператор ВызватьИсключение (Raise) может употребляться только внутри блока Исключение"},
    {"raise_takes_no_text", "Попытка Исключение ВызватьИсключение \"текст\"; КонецПопытки;", "",
     "Ожидается символ ';'"},
    {"goto_unknown_label", "Перейти ~Нет;", "", "Метка не определена (~Нет)"},
    {"goto_into_a_loop",
     "Перейти ~Внутри;\nДля Н = 1 По 2 Цикл\n~Внутри: Сообщить(Н);\nКонецЦикла;", "",
     "Переход на метку внутрь конструкции недопустим (~Внутри)"},
    {"goto_to_a_label_of_another_method", "Процедура П()\n~Там:\nКонецПроцедуры\nПерейти ~Там;", "",
     "Метка не определена (~Там)"},
    {"label_twice", "~А: Сообщить(1);\n~А: Сообщить(2);", "",
     "Метка с таким именем уже определена (~А)"},
    {"load_from_file_directive", "#ЗагрузитьИзФайла общий.txt\nСообщить(1);", "",
     "Инструкция препроцессора #ЗагрузитьИзФайла не поддерживается: текст модуля должен быть "
     "целиком в модуле"},
    {"bad_date_literal", "Д = '32.01.2024';", "", "Неверная константа типа Дата"},
    {"date_literal_of_8x", "Д = '20240131';", "", "Неверная константа типа Дата"},
    {"date_literal_with_three_digit_year", "Д = '01.01.024';", "", "Неверная константа типа Дата"},
};
BSL_CASE_TABLE(CompileErrors77, kCompileErrors77, Generation::V77);

// What 8.x has and 7.7 refuses: its words are plain names in 7.7.
const Case kRefusedIn77[] = {
    {"new", "М = Новый Массив;", "", "Переменная не определена (Новый)"},
    {"true", "Х = Истина;", "", "Переменная не определена (Истина)"},
    {"false", "Х = Ложь;", "", "Переменная не определена (Ложь)"},
    {"undefined", "Х = Неопределено;", "", "Переменная не определена (Неопределено)"},
    {"null", "Х = Null;", "", "Переменная не определена (Null)"},
    {"for_each", "С = 1; Для Каждого Э Из С Цикл КонецЦикла;", "", "Ожидается символ '='"},
    {"region", "#Область А\n#КонецОбласти", "", "Неизвестная инструкция препроцессора #Область"},
    {"preprocessor_if", "#Если Клиент Тогда\n#КонецЕсли", "",
     "Неизвестная инструкция препроцессора #Если"},
    {"directive", "&НаКлиенте\nПроцедура П() КонецПроцедуры", "",
     "Директивы компиляции не поддерживаются"},
    {"raise_with_text", "ВызватьИсключение \"ошибка\";", "", "Ожидается символ ';'"},
};
BSL_CASE_TABLE(RefusedIn77, kRefusedIn77, Generation::V77);

// What 7.7 has and 8.x refuses.
const Case kRefusedIn8[] = {
    {"context", "К = Контекст;", "", "Переменная не определена (Контекст)"},
    {"forward_declaration", "Процедура П() Далее\nПроцедура П() КонецПроцедуры", "",
     "Процедура или функция с указанным именем уже определена (П)"},
    {"day_first_date_literal", "Д = '31.01.2024';", "", "Неверная константа типа Дата"},
    {"load_from_file_directive", "#ЗагрузитьИзФайла общий.txt", "",
     "Неизвестная инструкция препроцессора #ЗагрузитьИзФайла"},
};
BSL_CASE_TABLE(RefusedIn8, kRefusedIn8);

// 8.x keeps its own values: Булево comparisons, grouped numbers, seconds.
const Case kStill8[] = {
    {"comparison_is_boolean", "Сообщить(1 < 2);", "Да"},
    {"number_with_comma", "Сообщить(1234.5);",
     "1\xC2\xA0"
     "234,5"},
    {"date_plus_number_is_seconds", "Сообщить('20240131' + 60);", "31.01.2024 0:01:00"},
    {"goto", "Перейти ~Д; Сообщить(1);\n~Д: Сообщить(2);", "2"},
};
BSL_CASE_TABLE(Still8, kStill8);

TEST(ModuleContext77, KeptAfterItsModuleIsGoneAnswersWithAnError) {
    HostSettings settings;
    settings.generation = Generation::V77;
    Interpreter in(settings);
    registerStandardLibrary(in);
    auto m = in.instantiate(in.compile(
        u("Перем А Экспорт;\nФункция Ф() Экспорт Возврат Контекст; КонецФункции\nА = 1;"), u("М")));
    in.run(*m);
    std::vector<Value> none;
    Value context = in.call(*m, u("Ф"), none);
    EXPECT_EQ(getProperty(context.asObject(), foldName(u("А")), u("А")).asNumber(), Decimal(1));
    m.reset();
    try {
        getProperty(context.asObject(), foldName(u("А")), u("А"));
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()), "Контекст модуля недоступен: модуль уже закрыт");
    }
}

// A form-like context object: what the module sees unqualified, Контекст
// offers too, after the module's own exported members.
class Window77 : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ТестовоеОкно", "TestWindow");
        static bool described = [] {
            c.property<Window77>(
                 "Заголовок", "Title", [](Window77& w) { return Value::string(w.title); },
                 [](Window77& w, const Value& v) { w.title = v.asString(); })
                .function<Window77>("Ширина", "Width", 0, 1, [](Window77& w, Interpreter&, Args a) {
                    if (!a.empty()) w.width = a[0].asNumber();
                    return Value::number(w.width);
                });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    Str title = U"Окно";
    Decimal width = Decimal(100);
};

TEST(ModuleContext77, OffersTheContextObjectsMembers) {
    HostSettings settings;
    settings.generation = Generation::V77;
    Interpreter in(settings);
    std::vector<std::string> lines;
    in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
    registerStandardLibrary(in);
    CompileOptions options;
    options.contexts.push_back(ContextShape(Window77::cls()));
    auto window = std::make_shared<Window77>();
    auto m = in.instantiate(
        in.compile(u("Перем Имя Экспорт;\nИмя = \"модуль\"; К = Контекст;"
                     "Сообщить(К.Заголовок + \" \" + К.Имя);\nК.Заголовок = \"Новое\";"
                     "Сообщить(Заголовок); Сообщить(К.Ширина(250)); Сообщить(Ширина());"),
                   u("Форма"), options),
        {window});
    in.run(*m);
    EXPECT_EQ(lines, (std::vector<std::string>{"Окно модуль", "Новое", "250", "250"}));
}

// The names of one dialect are unknown in the other even when a library
// registers them there: the table of generations filters them.
TEST(DialectNames, OneDialectsNamesAreUnknownInTheOther) {
    struct Row {
        const char* name;
        Generation generation;
    };
    const Row rows[] = {{"СоздатьОбъект", Generation::V83}, {"Симв", Generation::V81},
                        {"КодСимв", Generation::V82},       {"СтрКоличествоСтрок", Generation::V83},
                        {"ТипЗначения", Generation::V83},   {"Символ", Generation::V77},
                        {"СтрЧислоСтрок", Generation::V77}, {"ТипЗнч", Generation::V77}};
    for (const Row& r : rows) {
        HostSettings settings;
        settings.generation = r.generation;
        const std::string source = std::string("Х = ") + r.name + "(1);";
        Outcome o = runSnippet(source, settings, [&](Interpreter& in) {
            in.globals().addFunction(GlobalFunction{fromUtf8(r.name), U"", 0, 3, true, 0,
                                                    [](Interpreter&, Args) { return Value(); }});
        });
        EXPECT_EQ(o.error, std::string("Процедура или функция с указанным именем не определена (") +
                               r.name + ")")
            << r.name;
    }
}

} // namespace
} // namespace bsl::test
