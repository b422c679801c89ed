// The managed form's events as the person sets them off: creation on the
// server (Отказ, Параметры), opening and closing, a field's change, a
// command's button, a table's current row and new row, the label events of a
// decoration.
#include "managed_fixture.h"

#include "bsl/core/conversions.h"
#include "platform/forms/managed/managed_form.h"
#include "platform/forms/session_windows.h"
#include "platform/ui/execution_side.h"
#include "platform/ui/scripted_user.h"

namespace bsl::test {
namespace {

using ManagedEvents = ManagedFormFixture;

const char* const kEventsModule = R"(&НаСервере
Процедура ПриСозданииНаСервере(Отказ, СтандартнаяОбработка)
	Сообщить("создана: " + ?(Параметры.Свойство("Отказать"), "отказ", "да"));
	Отказ = Параметры.Свойство("Отказать");
	Сумма = 3;
	Элементы.ДекорацияСтатус.ЦветТекста = Новый Цвет(255, 0, 0);
КонецПроцедуры

&НаКлиенте
Процедура ПриОткрытии(Отказ)
	Сообщить("открыта, сумма " + Сумма);
КонецПроцедуры

&НаКлиенте
Процедура ПриЗакрытии(ЗавершениеРаботы)
	Сообщить("закрыта");
КонецПроцедуры

&НаКлиенте
Процедура ИмяПриИзменении(Элемент)
	Сообщить(Элемент.Имя + ": " + Имя);
	Элементы.ДекорацияСтатус.Заголовок = "Имя " + Имя;
КонецПроцедуры

&НаКлиенте
Процедура Посчитать(Команда)
	Сообщить("команда " + Команда.Имя);
	Посчитать_НаСервере();
	Сообщить(Таблица.Количество());
КонецПроцедуры

&НаСервере
Процедура Посчитать_НаСервере()
	Т = РеквизитФормыВЗначение("Таблица");
	Т.Добавить().Получатель = "первый";
	Т.Добавить().Получатель = "второй";
	ЗначениеВРеквизитФормы(Т, "Таблица");
КонецПроцедуры

&НаКлиенте
Процедура СписокПриАктивизацииСтроки(Элемент)
	Если Элемент.ТекущиеДанные <> Неопределено Тогда
		Сообщить("строка " + Элемент.ТекущиеДанные.Получатель);
	КонецЕсли;
КонецПроцедуры

&НаКлиенте
Процедура СписокПередНачаломДобавления(Элемент, Отказ, Копирование, Родитель, Группа)
	Отказ = Таблица.Количество() >= 2;
	Сообщить("добавление" + ?(Отказ, " отклонено", ""));
КонецПроцедуры
)";

TEST_F(ManagedEvents, CreatedOnServerThenOpenedAndClosed) {
    auto form = makeForm(kEventsModule);
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаЗакрыть")->userPress();
    EXPECT_FALSE(form->isOpen());
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(), (std::vector<std::string>{"создана: да", "открыта, сумма 3", "закрыта"}));
    auto opened = transcript->eventsOf("form-opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["form"], "ВнешняяОбработка.Тест.Форма.Форма");
    EXPECT_EQ(transcript->eventsOf("form-closed").size(), 1u);
    // The colour set on the server is what the person sees.
    auto labels = transcript->eventsOf("label");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]["color"], nlohmann::json({255, 0, 0}));
}

TEST_F(ManagedEvents, RefusedAtCreationNeverOpens) {
    // Параметры are given before the form is made, as ОткрытьФорму does.
    auto form = makeForm(R"(&НаСервере
Процедура ПриСозданииНаСервере(Отказ, СтандартнаяОбработка)
	Отказ = Истина;
КонецПроцедуры

&НаКлиенте
Процедура ПриОткрытии(Отказ)
	Сообщить("открыта");
КонецПроцедуры
)");
    EXPECT_FALSE(form->open());
    EXPECT_FALSE(form->isOpen());
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(transcript->eventsOf("form-opened").empty());
}

TEST_F(ManagedEvents, OpenedByNameSeesItsParametersAndOwnerWhenCreated) {
    // ОткрытьФорму gives the new form its Параметры and ВладелецФормы before
    // ПриСозданииНаСервере runs: the handler copies what it was handed.
    auto form = makeForm(R"(&НаСервере
Процедура ПриСозданииНаСервере(Отказ, СтандартнаяОбработка)
	Если Параметры.Свойство("Имя") Тогда
		Имя = Параметры.Имя;
	КонецЕсли;
	Сообщить("создана: " + Имя + ?(ВладелецФормы = Неопределено, "", ", с владельцем"));
КонецПроцедуры

&НаКлиенте
Процедура Посчитать(Команда)
	ПараметрыФормы = Новый Структура("Имя, ЗакрыватьПриВыборе", "из параметров", Ложь);
	Форма = ОткрытьФорму("ВнешняяОбработка.Тест.Форма.Форма", ПараметрыФормы, ЭтаФорма);
	Сообщить("открыта: " + Форма.Имя + ", закрывать при выборе: " + Форма.ЗакрыватьПриВыборе);
КонецПроцедуры
)");
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"создана: ", "создана: из параметров, с владельцем",
                                        "открыта: из параметров, закрывать при "
                                        "выборе: Нет"}));
}

TEST_F(ManagedEvents, WhoOpenedAFormHearsOfItsClosingWithItsResult) {
    // ОткрытьФорму's ОписаниеОповещенияОЗакрытии (8.3) runs once the form has
    // closed: with what Закрыть passed, or Неопределено when the person
    // closed the window.
    const char* const module = R"(&НаКлиенте
Процедура Посчитать(Команда)
	Оповещение = Новый ОписаниеОповещения("ПослеЗакрытия", ЭтаФорма, "доп");
	ОткрытьФорму("ВнешняяОбработка.Тест.Форма.Форма", , ЭтаФорма, , , , Оповещение);
КонецПроцедуры

&НаКлиенте
Процедура ПослеЗакрытия(Результат, ДополнительныеПараметры)
	Сообщить("закрыта: " + ?(Результат = Неопределено, "без результата", Результат) + ", "
		+ ДополнительныеПараметры);
КонецПроцедуры
)";
    struct Case {
        const char* name;
        Value result;
        const char* heard;
    };
    for (const Case& c : {Case{"with a result", Value::string(U"итог"), "закрыта: итог, доп"},
                          Case{"by the person", Value(), "закрыта: без результата, доп"}}) {
        SCOPED_TRACE(c.name);
        forms::windows(in).releaseAll();
        size_t before = messages().size();
        auto form = makeForm(module);
        ASSERT_TRUE(form->open());
        form->findElement(U"КнопкаПосчитать")->userPress();
        forms::Form* opened = forms::windows(in).active();
        ASSERT_NE(opened, form.get());
        opened->close(c.result);
        opened->close(c.result); // closed already: nothing more is heard
        auto heard = messages();
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_TRUE(form->isOpen());
    }
}

TEST_F(ManagedEvents, ServerWorksOnTheObjectAndPutsItBack) {
    // The object's exported variable is a property of the object, and the
    // object РеквизитФормыВЗначение gave goes back with ЗначениеВРеквизитФормы.
    auto form = makeForm(R"(&НаСервере
Процедура ПриСозданииНаСервере(Отказ, СтандартнаяОбработка)
	Обработка = РеквизитФормыВЗначение("Объект");
	Обработка.Таймаут = 5;
	Обработка.Текст = "с сервера";
	ЗначениеВРеквизитФормы(Обработка, "Объект");
	Сообщить("таймаут " + Обработка.Ожидание() + ", текст " + Объект.Текст);
КонецПроцедуры
)",
                         "Перем Таймаут Экспорт;\n"
                         "Функция Ожидание() Экспорт\n\tВозврат Таймаут;\nКонецФункции\n");
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(), std::vector<std::string>{"таймаут 5, текст с сервера"});
}

TEST_F(ManagedEvents, OpeningShowsItsValueTables) {
    // What the form shows of its tables when it opens: a "table" event with
    // the rows filled at creation, as an ordinary form records it.
    auto form = makeForm(R"(&НаСервере
Процедура ПриСозданииНаСервере(Отказ, СтандартнаяОбработка)
	Таблица.Добавить().Получатель = "первый";
	Таблица.Добавить().Получатель = "второй";
КонецПроцедуры
)");
    ASSERT_TRUE(form->open());
    form->open(); // open already: shown once
    EXPECT_TRUE(errors().empty()) << errors().front();
    auto shown = transcript->eventsOf("table");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["form"], "ВнешняяОбработка.Тест.Форма.Форма");
    EXPECT_EQ(shown[0]["element"], "ТаблицаСписок");
    EXPECT_EQ(shown[0]["columns"].size(), 1u);
    EXPECT_EQ(shown[0]["rows"], nlohmann::json::array({nlohmann::json::array({"первый"}),
                                                       nlohmann::json::array({"второй"})}));
}

TEST_F(ManagedEvents, FieldChangeFiresOnlyWhenTheValueChanges) {
    auto form = makeForm(kEventsModule);
    ASSERT_TRUE(form->open());
    auto* field = form->findElement(U"ПолеИмя");
    field->userType(U"Вера");
    field->userType(U"Вера"); // the same value: no event
    field->userChoose("Борис");
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(), (std::vector<std::string>{"создана: да", "открыта, сумма 3",
                                                    "ПолеИмя: Вера", "ПолеИмя: Борис"}));
    // The decoration's text: one label event per change, with the colour
    // set at creation.
    auto labels = transcript->eventsOf("label");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[2]["text"], "Имя Борис");
    EXPECT_EQ(labels[2]["element"], "ДекорацияСтатус");
    EXPECT_EQ(labels[2]["color"], nlohmann::json({255, 0, 0}));
    EXPECT_EQ(field->shownValue(), "Борис");
    EXPECT_THROW(field->userChoose("Нет такого"), ui::SessionError);
    EXPECT_THROW(form->findElement(U"Флажок")->userType(U"текст"), ui::SessionError);
}

TEST_F(ManagedEvents, CommandFillsTableOnServerAndRowsAreActivatedAndAdded) {
    auto form = makeForm(kEventsModule);
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    auto* table = form->findElement(U"ТаблицаСписок");
    table->userSelectRow(1);
    table->userAddRow(); // two rows already: refused by the handler
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"создана: да", "открыта, сумма 3", "команда Посчитать", "2",
                                        "строка второй", "добавление отклонено"}));
    EXPECT_THROW(table->userSelectRow(5), ui::SessionError);
}

TEST_F(ManagedEvents, HiddenElementCannotBeReached) {
    auto form = makeForm(R"(&НаКлиенте
Процедура ПриОткрытии(Отказ)
	Элементы.КнопкаПосчитать.Видимость = Ложь;
КонецПроцедуры

&НаКлиенте
Процедура Посчитать(Команда)
	Сообщить("нажата");
КонецПроцедуры
)");
    ASSERT_TRUE(form->open());
    EXPECT_THROW(form->findElement(U"КнопкаПосчитать")->userPress(), ui::SessionError);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ManagedEvents, ServerCodeRunsMarkedAsServer) {
    // The dialogs ask the execution side; a global function of the test
    // reports it the same way.
    in.globals().addFunction(
        GlobalFunction{U"Сторона", U"Side", 0, 0, true, 0, [](Interpreter& i, Args) {
                           auto& side = i.services().get<ui::ExecutionSide>();
                           return Value::string(side.onServer() ? U"сервер" : U"клиент");
                       }});
    auto form = makeForm(R"(&НаКлиенте
Процедура Посчитать(Команда)
	Сообщить(Где());
	Сообщить(ГдеНаСервере());
	Сообщить(Где());
КонецПроцедуры

&НаСервереБезКонтекста
Функция ГдеНаСервере()
	Возврат Где();
КонецФункции

&НаКлиентеНаСервереБезКонтекста
Функция Где()
	Возврат Сторона();
КонецФункции
)");
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПосчитать")->userPress();
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_EQ(messages(), (std::vector<std::string>{"клиент", "сервер", "клиент"}));
}

} // namespace
} // namespace bsl::test
