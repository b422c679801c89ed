// An ordinary form's exported procedures and functions are methods of the
// form: another form calls them on the form it got with ПолучитьФорму, as a
// main form hands a dialog its work and waits for its answer.
#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace {

using bsl::session::Session;
using nlohmann::json;

bsl::processing::FormElement button(const char* name, const std::string& handler) {
    bsl::processing::FormElement b;
    b.kind = "Кнопка";
    b.name = name;
    b.events["Нажатие"] = handler;
    return b;
}

// "Основная" runs the body given in its button "Вызвать"; "Диалог" has an
// exported function that shows it modally, an exported procedure, a function
// that writes back its parameter, and a procedure that is not exported.
std::shared_ptr<bsl::processing::Processing> caller(const std::string& body) {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = "/nonexistent/Проба.xml";
    p->defaultForm = "Основная";
    bsl::processing::Form main;
    main.name = "Основная";
    main.title = "Проба";
    main.elements.push_back(button("Вызвать", "ВызватьНажатие"));
    main.moduleText = "Процедура ВызватьНажатие(Элемент)\n" + body + "\nКонецПроцедуры\n";
    p->forms.push_back(main);

    bsl::processing::Form dialog;
    dialog.name = "Диалог";
    dialog.title = "Диалог";
    dialog.elements.push_back(button("Да", "ДаНажатие"));
    dialog.moduleText = R"(
Перем Счетчик;
Функция Редактировать(Начало) Экспорт
    Счетчик = Начало;
    Возврат ОткрытьМодально() = Истина;
КонецФункции
Процедура ДаНажатие(Элемент)
    Закрыть(Истина);
КонецПроцедуры
Процедура Увеличить() Экспорт
    Счетчик = Счетчик + 1;
КонецПроцедуры
Функция Значение() Экспорт
    Возврат Счетчик;
КонецФункции
Функция Удвоить(Число) Экспорт
    Число = Число * 2;
    Возврат Число;
КонецФункции
Процедура Скрытая()
КонецПроцедуры
)";
    p->forms.push_back(dialog);
    return p;
}

TEST(OrdinaryFormMethods, ExportedMethodsAreCalledOnTheForm) {
    struct Case {
        const char* name;
        const char* body;
        json steps;          // the person's steps after pressing "Вызвать"
        const char* message; // what the caller printed, or ""
        const char* error;   // the end of the error shown, or ""
    };
    const Case cases[] = {
        {"a function shows the form modally and answers when it closes",
         R"(Ф = ПолучитьФорму("Диалог", ЭтаФорма);
            Сообщить("" + Ф.Редактировать(5) + " " + Ф.Значение());)",
         json::parse(R"([{"step":"press","element":"Да"}])"), "Да 5", ""},
        {"closed without an answer", R"(Сообщить(ПолучитьФорму("Диалог").Редактировать(1));)",
         json::parse(R"([{"step":"close"}])"), "Нет", ""},
        {"a procedure and the form's own state across calls",
         R"(Ф = ПолучитьФорму("Диалог"); Ф.Редактировать(1); Ф.Увеличить(); Ф.Увеличить();
            Сообщить(Ф.Значение());)",
         json::parse(R"([{"step":"close"}])"), "3", ""},
        {"a parameter without Знач comes back",
         R"(Ч = 4; Р = ПолучитьФорму("Диалог").Удвоить(Ч); Сообщить("" + Ч + " " + Р);)",
         json::array(), "8 8", ""},
        {"a procedure not exported is not a method",
         R"(ПолучитьФорму("Диалог").Скрытая();)", json::array(), "",
         "Метод объекта не обнаружен (Скрытая)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl::session::SessionOptions o;
        o.model = caller(c.body);
        o.generation = bsl::Generation::V83;
        Session s(o);
        s.openForm();
        s.queueSteps(c.steps);
        s.press("Вызвать");
        auto messages = s.transcript().eventsOf("message");
        auto errors = s.transcript().eventsOf("error");
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0]["text"], c.message);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            std::string text = errors[0]["text"];
            std::string tail = c.error;
            EXPECT_TRUE(text.size() >= tail.size() &&
                        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                << text;
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0]["text"];
        }
    }
}

} // namespace
