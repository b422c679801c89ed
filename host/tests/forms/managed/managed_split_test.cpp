// The managed form's module on its two sides: what each side refuses to
// compile or to run, with the platform's messages, and the values that go
// to the server and back.
#include "managed_fixture.h"

#include "bsl/core/conversions.h"
#include "platform/forms/managed/managed_form.h"

namespace bsl::test {
namespace {

struct Refusal {
    const char* name;
    const char* module;
    const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ManagedCompileRefusals : public ManagedFormFixture,
                               public ::testing::WithParamInterface<Refusal> {};

TEST_P(ManagedCompileRefusals, FormIsNotMade) {
    try {
        makeForm(GetParam().module);
        ADD_FAILURE() << "the module compiled";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()), GetParam().error);
    }
}

// Each side of the module is compiled against its own names: the thin
// client lacks the infobase's managers and server types, the server lacks
// dialogs and the form's window methods, and a method without the form's
// context sees neither the form nor the methods that need it.
INSTANTIATE_TEST_SUITE_P(
    Sides, ManagedCompileRefusals,
    ::testing::Values(
        Refusal{"CatalogsOnClient", "&НаКлиенте\nПроцедура П()\n А = Справочники;\nКонецПроцедуры",
                "Переменная не определена (Справочники)"},
        Refusal{"InternalStringOnClient",
                "&НаКлиенте\nПроцедура П()\n Сообщить(ЗначениеВСтрокуВнутр(1));\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (ЗначениеВСтрокуВнутр)"},
        Refusal{"MetadataOnClient",
                "&НаКлиенте\nПроцедура П()\n Сообщить(Метаданные.Имя);\nКонецПроцедуры",
                "Переменная не определена (Метаданные)"},
        Refusal{"ClientProcedureFromServer",
                "&НаСервере\nПроцедура С()\n К();\nКонецПроцедуры\n"
                "&НаКлиенте\nПроцедура К()\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (К)"},
        // A procedure without a directive in a form module is a server one.
        Refusal{"NoDirectiveIsServer", "Процедура П()\n Предупреждение(\"т\");\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (Предупреждение)"},
        Refusal{
            "DialogInServerCode",
            "&НаСервере\nПроцедура П()\n Вопрос(\"т\", РежимДиалогаВопрос.ДаНет);\nКонецПроцедуры",
            "Процедура или функция с указанным именем не определена (Вопрос)"},
        // Compiled for both sides, so the server's names bind it too.
        Refusal{"DialogInClientServerNoContext",
                "&НаКлиентеНаСервереБезКонтекста\nПроцедура П()\n "
                "Предупреждение(\"т\");\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (Предупреждение)"},
        Refusal{"OpenFormOnServer",
                "&НаСервере\nПроцедура П()\n ОткрытьФорму(\"Форма\");\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (ОткрытьФорму)"},
        Refusal{"CloseOnServer", "&НаСервере\nПроцедура П()\n Закрыть();\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (Закрыть)"},
        Refusal{
            "AttributeToValueOnClient",
            "&НаКлиенте\nПроцедура П()\n Т = РеквизитФормыВЗначение(\"Таблица\");\nКонецПроцедуры",
            "Процедура или функция с указанным именем не определена (РеквизитФормыВЗначение)"},
        Refusal{"AttributeWithoutContext",
                "&НаСервереБезКонтекста\nПроцедура П()\n Сообщить(Сумма);\nКонецПроцедуры",
                "Переменная не определена (Сумма)"},
        Refusal{"ItemsWithoutContext",
                "&НаСервереБезКонтекста\nПроцедура П()\n Элементы.ПолеИмя.Видимость = "
                "Ложь;\nКонецПроцедуры",
                "Переменная не определена (Элементы)"},
        Refusal{"ContextServerFromNoContext",
                "&НаСервере\nПроцедура С()\nКонецПроцедуры\n"
                "&НаСервереБезКонтекста\nПроцедура Б()\n С();\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (С)"},
        Refusal{"ClientVariableOnServer",
                "&НаКлиенте\nПерем Счет;\n&НаСервере\nПроцедура С()\n "
                "Сообщить(Счет);\nКонецПроцедуры",
                "Переменная не определена (Счет)"},
        // Unqualified, the module sees the form's attributes, not the processing's.
        Refusal{"ProcessingAttributeUnqualified",
                "&НаСервере\nПроцедура С()\n Сообщить(Текст);\nКонецПроцедуры",
                "Переменная не определена (Текст)"}),
    [](const auto& p) { return std::string(p.param.name); });

// Run-time refusals: the command's handler runs, the error is shown as the
// platform shows a script error, and the form stays.
struct RunRefusal {
    const char* name;
    const char* module;
    const char* error; // the end of the shown description
};

void PrintTo(const RunRefusal& r, std::ostream* os) {
    *os << r.name;
}

class ManagedRunRefusals : public ManagedFormFixture,
                           public ::testing::WithParamInterface<RunRefusal> {};

TEST_P(ManagedRunRefusals, ShownAsScriptError) {
    auto form = makeForm(GetParam().module);
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    ASSERT_EQ(errors().size(), 1u);
    std::string shown = errors()[0];
    std::string wanted = GetParam().error;
    EXPECT_TRUE(shown.size() >= wanted.size() &&
                shown.compare(shown.size() - wanted.size(), wanted.size(), wanted) == 0)
        << shown;
    EXPECT_TRUE(form->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ManagedRunRefusals,
    ::testing::Values(
        RunRefusal{"ServerTypeMadeOnClient",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n Т = Новый "
                   "ТаблицаЗначений;\nКонецПроцедуры",
                   "Тип не определен (ТаблицаЗначений)"},
        RunRefusal{"ServerTypeByNameOnClient",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n Т = "
                   "Новый(\"ТаблицаЗначений\");\nКонецПроцедуры",
                   "Тип не определен (ТаблицаЗначений)"},
        // Assumed wording of the platform's transfer error.
        RunRefusal{"ValueTableReturnedToClient",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n Т = Таблица();\nКонецПроцедуры\n"
                   "&НаСервереБезКонтекста\nФункция Таблица()\n Возврат Новый "
                   "ТаблицаЗначений;\nКонецФункции",
                   "Ошибка передачи данных между клиентом и сервером. Значение недопустимого "
                   "типа (ТаблицаЗначений)"},
        RunRefusal{"ValueTableInsideAnArray",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n М = Таблицы();\nКонецПроцедуры\n"
                   "&НаСервереБезКонтекста\nФункция Таблицы()\n М = Новый Массив;\n "
                   "М.Добавить(Новый ТаблицаЗначений);\n Возврат М;\nКонецФункции",
                   "Ошибка передачи данных между клиентом и сервером. Значение недопустимого "
                   "типа (ТаблицаЗначений)"},
        RunRefusal{"FormWindowMethodOnServer",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n С();\nКонецПроцедуры\n"
                   "&НаСервере\nПроцедура С()\n ЭтаФорма.Закрыть();\nКонецПроцедуры",
                   "Метод объекта не обнаружен (Закрыть)"},
        RunRefusal{"AttributeToValueOnClientQualified",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n Т = "
                   "ЭтаФорма.РеквизитФормыВЗначение(\"Таблица\");\nКонецПроцедуры",
                   "Метод объекта не обнаружен (РеквизитФормыВЗначение)"},
        // An error on the server reaches the client's handler, which stops there.
        RunRefusal{"ServerErrorReachesClient",
                   "&НаКлиенте\nПроцедура Посчитать(Команда)\n С();\n "
                   "Сообщить(\"не дошло\");\nКонецПроцедуры\n"
                   "&НаСервере\nПроцедура С()\n ВызватьИсключение \"на сервере\";\nКонецПроцедуры",
                   "на сервере"}),
    [](const auto& p) { return std::string(p.param.name); });

using ManagedServerCalls = ManagedFormFixture;

TEST_F(ManagedServerCalls, ArgumentsAndResultsCrossAsCopies) {
    auto form = makeForm(R"(&НаСервере
Перем Вызовов;

&НаКлиенте
Процедура Посчитать(Команда)
	М = Новый Массив;
	М.Добавить(1);
	Прежний = М;
	С = Новый Структура("Ключ", "клиент");
	Сообщить(Добавить(М, С, 5));
	Сообщить("" + М.Количество() + " " + Прежний.Количество() + " " + С.Ключ);
	Сообщить(Вызов());
	Сообщить(Вызов());
КонецПроцедуры

&НаСервереБезКонтекста
Функция Добавить(Массив, Знач Структура, Шаг)
	Массив.Добавить(Шаг);
	Структура.Ключ = "сервер";
	Возврат Массив.Количество() * 10;
КонецФункции

&НаСервере
Функция Вызов()
	Вызовов = ?(Вызовов = Неопределено, 1, Вызовов + 1);
	Возврат Вызовов;
КонецФункции
)");
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    EXPECT_TRUE(errors().empty()) << errors().front();
    // By reference the array comes back as the server left it, as a new
    // array: the one the client kept is untouched. Знач leaves the
    // structure as it was. Server variables live for one call.
    EXPECT_EQ(messages(), (std::vector<std::string>{"20", "2 1 клиент", "1", "1"}));
}

TEST_F(ManagedServerCalls, FormDataRoundTripsForContextCallsOnly) {
    auto form = makeForm(R"(&НаКлиенте
Процедура Посчитать(Команда)
	Имя = "Анна";
	Объект.Текст = "от клиента";
	НаСервере();
	Сообщить(Сумма);
	Сообщить(Объект.Текст);
	Сообщить(Элементы.ДекорацияСтатус.Заголовок);
	Сообщить(Удвоить(Сумма));
КонецПроцедуры

&НаСервере
Процедура НаСервере()
	Сумма = СтрДлина(Имя) + СтрДлина(Объект.Текст);
	Объект.Текст = "с сервера";
	Элементы.ДекорацияСтатус.Заголовок = "готово";
КонецПроцедуры

&НаКлиентеНаСервереБезКонтекста
Функция Удвоить(Число)
	Возврат Число * 2;
КонецФункции
)");
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(), (std::vector<std::string>{"14", "с сервера", "готово", "28"}));
}

} // namespace
} // namespace bsl::test
