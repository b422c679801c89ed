// Catalogs' generated choice forms over the demo infobase: items, groups,
// and what reaches the owner.
#include <gtest/gtest.h>

#include "bsl/core/conversions.h"
#include "platform/infobase/infobase.h"
#include "platform/session/session.h"

namespace {

using bsl::session::Session;
using nlohmann::json;

// A processing whose form opens a catalog's choice form from its buttons and
// collects the chosen values in a list.
std::shared_ptr<bsl::processing::Processing> chooser() {
    auto p = std::make_shared<bsl::processing::Processing>();
    p->name = "Проба";
    p->rootFile = "/nonexistent/Проба.xml";
    p->defaultForm = "Основная";
    bsl::processing::Form f;
    f.name = "Основная";
    f.title = "Проба";
    f.events["ОбработкаВыбора"] = "ОбработкаВыбора";
    bsl::processing::FormAttribute list;
    list.name = "Список";
    list.type.types = {"v8:ValueListType"};
    f.attributes.push_back(list);
    bsl::processing::FormElement field;
    field.kind = "ПолеСписка";
    field.name = "Список";
    field.dataPath = "Список";
    f.elements.push_back(field);
    for (const char* name : {"Элементы", "Группы", "ГруппыКонтрагентов"}) {
        bsl::processing::FormElement b;
        b.kind = "Кнопка";
        b.name = name;
        b.events["Нажатие"] = std::string(name) + "Нажатие";
        f.elements.push_back(b);
    }
    f.moduleText = R"(
Процедура ЭлементыНажатие(Элемент)
    Ф = Справочники.Клиенты.ПолучитьФормуВыбора(, ЭтаФорма);
    Ф.ЗакрыватьПриВыборе = Ложь;
    Ф.Открыть();
КонецПроцедуры
Процедура ГруппыНажатие(Элемент)
    Справочники.Клиенты.ПолучитьФормуВыбораГруппы(, ЭтаФорма).Открыть();
КонецПроцедуры
Процедура ГруппыКонтрагентовНажатие(Элемент)
    Справочники.Контрагенты.ПолучитьФормуВыбораГруппы(, ЭтаФорма).Открыть();
КонецПроцедуры
Процедура ОбработкаВыбора(Значение, Источник)
    Список.Добавить(Значение);
КонецПроцедуры
)";
    p->forms.push_back(f);
    return p;
}

TEST(CatalogChoice, PicksReachTheOwnerAsThePlatformAllows) {
    struct Case {
        const char* name;
        const char* button;
        json picks;
        json list;         // the owner's list afterwards
        int openForms;     // forms open afterwards
        const char* error; // a session error, or ""
    };
    const Case cases[] = {
        {"items by name and code, the form stays open", "Элементы",
         json::parse(R"(["Иванов Иван Иванович", {"code": "000000005"}])"),
         json::parse(R"(["Иванов Иван Иванович", "Петрова Анна"])"), 2, ""},
        {"a group where items are chosen", "Элементы", json::parse(R"(["Москва"])"), json::array(),
         2, "в форме \"Клиенты\" группу \"Москва\" выбрать нельзя: выбираются элементы"},
        {"a group in the group form, which closes on choice", "Группы", json::parse(R"(["Север"])"),
         json::parse(R"(["Север"])"), 1, ""},
        {"an item in the group form", "Группы", json::parse(R"(["Петрова Анна"])"), json::array(),
         2, "в форме \"Клиенты\" элемент \"Петрова Анна\" выбрать нельзя: выбираются группы"},
        {"no such item", "Элементы", json::parse(R"(["Никто"])"), json::array(), 2,
         "в справочнике \"Клиенты\" нет \"Никто\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl::session::SessionOptions o;
        o.model = chooser();
        o.generation = bsl::Generation::V82;
        o.infobaseDescription = DEMO_INFOBASE;
        Session s(o);
        s.openForm();
        s.press(c.button);
        try {
            s.pick(c.picks);
            EXPECT_EQ(std::string(c.error), "");
        } catch (const bsl::ui::SessionError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        json end = s.endEvent();
        EXPECT_EQ(end["forms"].size(), static_cast<size_t>(c.openForms));
        EXPECT_EQ(end["forms"][0]["fields"]["Список"], c.list);
    }
}

// A catalog without groups has no group form: the handler's error is shown
// and the session goes on.
TEST(CatalogChoice, FlatCatalogHasNoGroupForm) {
    bsl::session::SessionOptions o;
    o.model = chooser();
    o.infobaseDescription = DEMO_INFOBASE;
    Session s(o);
    s.openForm();
    s.press("ГруппыКонтрагентов");
    auto errors = s.transcript().eventsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["text"],
              "{ВнешняяОбработка.Проба.Форма.Основная.Форма(11)}: Форма не найдена "
              "(Справочник.Контрагенты.ФормаВыбораГруппы)");
    EXPECT_EQ(bsl::toUtf8(s.activeForm().title), "Проба");
}

// The one-entry choice a 7.7 catalog object's Выбрать asks for: the form is
// opened modally with the prompt as its title, the pick comes back as the
// chosen value, groups only where allowed, and closing the form cancels.
TEST(CatalogChoice, OneEntryChoiceReturnsThePick) {
    struct Case {
        const char* name;
        bool groupsAllowed;
        json steps;
        const char* chosen; // the chosen entry's text; nullptr: cancelled
        const char* error;  // a session error, or ""
    };
    const Case cases[] = {
        {"an item", false, json::parse(R"([{"step": "pick", "items": ["Петрова Анна"]}])"),
         "Петрова Анна", ""},
        {"a group where groups are allowed", true,
         json::parse(R"([{"step": "pick", "items": ["Север"]}])"), "Север", ""},
        {"a group where only items are", false,
         json::parse(R"([{"step": "pick", "items": ["Север"]}])"), nullptr,
         "в форме \"Выберите клиента\" группу \"Север\" выбрать нельзя: выбираются элементы"},
        {"closed without a choice", true, json::parse(R"([{"step": "close"}])"), nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bsl::session::SessionOptions o;
        o.model = chooser();
        o.infobaseDescription = DEMO_INFOBASE;
        Session s(o);
        s.openForm();
        s.queueSteps(c.steps);
        auto ib = s.infobase();
        ASSERT_TRUE(ib->chooseFromCatalog);
        try {
            auto chosen = ib->chooseFromCatalog({bsl::u("Клиенты"), bsl::u("ФормаСписка"),
                                                 bsl::u("Выберите клиента"), c.groupsAllowed});
            EXPECT_EQ(std::string(c.error), "");
            if (c.chosen) {
                ASSERT_TRUE(chosen.has_value());
                EXPECT_EQ(bsl::toUtf8(bsl::presentation(*chosen)), c.chosen);
            } else {
                EXPECT_FALSE(chosen.has_value());
            }
        } catch (const bsl::ui::SessionError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        auto choices = s.transcript().eventsOf("choice");
        if (c.chosen) {
            ASSERT_EQ(choices.size(), 1u);
            EXPECT_EQ(choices[0]["title"], "Выберите клиента");
        }
    }
}

} // namespace
