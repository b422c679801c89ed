// Fields named at run time: a catalog selection, a reference and a register
// selection give their fields by name in brackets, as a script that walks
// the configuration's metadata reads them.
#include <gtest/gtest.h>

#include "platform/session/session.h"

namespace {

using bsl::session::Session;

std::shared_ptr<bsl::processing::Processing> reader(const std::string& body) {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = "/nonexistent/Проба.xml";
    p->defaultForm = "Основная";
    bsl::processing::Form f;
    f.name = "Основная";
    f.title = "Проба";
    bsl::processing::FormElement b;
    b.kind = "Кнопка";
    b.name = "Прочитать";
    b.events["Нажатие"] = "ПрочитатьНажатие";
    f.elements.push_back(b);
    f.moduleText = "Процедура ПрочитатьНажатие(Элемент)\n" + body + "\nКонецПроцедуры\n";
    p->forms.push_back(f);
    return p;
}

TEST(IndexedFields, SelectionsAndReferencesByName) {
    struct Case {
        const char* name;
        const char* body;
        const char* shown; // the message, or the end of the error
    };
    const Case cases[] = {
        {"a catalog selection",
         R"(В = Справочники.Клиенты.Выбрать(); В.Следующий(); В.Следующий();
            Сообщить(В["Наименование"] + "/" + В["регион"]);)",
         "Север/Центр"},
        {"a reference, with a tabular section",
         R"(С = Справочники.Контрагенты.НайтиПоНаименованию("ООО Ромашка").Ссылка;
            Сообщить(С["ИНН"] + "/" + С["КонтактнаяИнформация"][2]["Телефон"]);)",
         "7701000001/+74950000012"},
        {"a register selection",
         R"(В = РегистрыСведений.КонтактнаяИнформация.Выбрать(); В.Следующий();
            Сообщить(В["Представление"] + "/" + В["Объект"]);)",
         "+79170000021/Волков Олег Игоревич"},
        {"a name the object lacks",
         R"(В = Справочники.Клиенты.Выбрать(); В.Следующий(); Сообщить(В["Нет"]);)",
         "Поле объекта не обнаружено (Нет)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl::session::SessionOptions o;
        o.model = reader(c.body);
        o.infobaseDescription = DEMO_INFOBASE;
        Session s(o);
        s.openForm();
        s.press("Прочитать");
        std::string shown;
        for (const auto& e : s.transcript().events())
            if (e["event"] == "message" || e["event"] == "error") shown = e["text"];
        std::string tail = c.shown;
        EXPECT_TRUE(shown.size() >= tail.size() &&
                    shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0)
            << shown;
    }
}

} // namespace
