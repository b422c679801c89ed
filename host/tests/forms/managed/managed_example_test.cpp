// The example processing's managed form read from its sources: each side of
// its module and the events its elements raise, as a person drives them.
#include <gtest/gtest.h>

#include "bsl/core/conversions.h"
#include "bsl/stdlib/collections.h"
#include "platform/forms/managed/managed_form.h"
#include "platform/forms/processing_object.h"
#include "platform/forms/register_forms.h"
#include "platform/forms/session_windows.h"
#include "platform/processing/reader.h"
#include "platform/ui/register_ui.h"

namespace bsl::test {
namespace {

class ManagedExample : public ::testing::Test {
protected:
    ManagedExample() {
        registerStandardLibrary(in);
        ui::registerUserInterface(in, transcript, user);
        forms::registerForms(in, forms::ClientMode::Managed);
        forms::managed::registerManagedForms(in);
        auto model = std::make_shared<const processing::Processing>(
            processing::readProcessing(EXAMPLE_PROCESSING));
        object = forms::ProcessingObject::load(in, model);
    }
    ~ManagedExample() override { forms::windows(in).releaseAll(); }

    std::string status() const {
        auto labels = transcript->eventsOf("label");
        for (auto it = labels.rbegin(); it != labels.rend(); ++it)
            if ((*it)["element"] == "ДекорацияСтатус") return (*it)["text"];
        return {};
    }
    std::string label(const char* element) const {
        auto labels = transcript->eventsOf("label");
        for (auto it = labels.rbegin(); it != labels.rend(); ++it)
            if ((*it)["element"] == element) return (*it)["text"];
        return {};
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& e : transcript->eventsOf("error"))
            out.push_back(e["text"]);
        return out;
    }

    Interpreter in;
    std::shared_ptr<ui::Transcript> transcript = std::make_shared<ui::Transcript>();
    std::shared_ptr<ui::ScriptedUser> user = std::make_shared<ui::ScriptedUser>();
    std::shared_ptr<forms::ProcessingObject> object;
};

TEST_F(ManagedExample, MainManagedFormRunsBothSides) {
    auto form = object->getForm(U"ФормаУправляемая");
    ASSERT_TRUE(dynamic_cast<forms::managed::ManagedForm*>(form.get()));
    ASSERT_TRUE(form->open());
    // ПриСозданииНаСервере filled the object on the server; ПриОткрытии
    // called the procedure compiled for both sides.
    EXPECT_EQ(toUtf8(presentation(form->readPath(U"Объект.Подпись"))), "Магазин");
    EXPECT_EQ(status(), "ПриОткрытии: Привет, клиент");

    // A change asks a server function without the form for the length.
    form->findElement(U"ПолеТекстСМС")->userType(U"Привет");
    EXPECT_EQ(label("ДекорацияВсегоСимв"), "6");
    EXPECT_EQ(status(), "ПриИзменении: ПолеТекстСМС");

    // The command's server call writes the object's attribute with the form's data.
    form->findElement(U"ФормаОтправить")->userPress();
    EXPECT_EQ(status(), "Отправлено символов: 6");
    EXPECT_EQ(toUtf8(presentation(form->readPath(U"Объект.СимволыВсего"))), "6");

    form->findElement(U"ПолеОтложенная")->userSetFlag(true);
    EXPECT_EQ(status(), "ПриИзменении: Отложенная = Да");
    EXPECT_TRUE(form->findElement(U"ПолеДатаОтложено")->enabled);

    form->findElement(U"ДекорацияСтатус")->userPress();
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ManagedExample, TableRowsAndTheirEvents) {
    auto form = object->getForm(U"ФормаУправляемая");
    ASSERT_TRUE(form->open());
    form->findElement(U"КнопкаПолучатель")->userPress();
    EXPECT_EQ(status(), "Получателей: 1");
    auto* table = form->findElement(U"ТаблицаПолучатели");
    table->userAddRow(); // the handler refuses
    EXPECT_EQ(status(), "ПередНачаломДобавления: отказ");
    Value rows = form->readPath(U"л_Получатели");
    auto* t = rows.isObject() ? dynamic_cast<ValueTableObject*>(rows.asObject().get()) : nullptr;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rows.size(), 1u);
    EXPECT_TRUE(errors().empty()) << errors().front();
}

// What a person sees of a table is its rows, cell by cell as its columns show
// them; a double click makes a row current and raises Выбор with the column.
TEST_F(ManagedExample, TableShowsItsRowsAndADoubleClickChoosesOne) {
    auto form = object->getForm(U"ФормаУправляемая");
    ASSERT_TRUE(form->open());
    Value sources = form->readPath(U"Объект.Источники");
    auto* section = dynamic_cast<forms::TabularSectionObject*>(sources.asObject().get());
    ASSERT_TRUE(section);
    for (const char* name : {"Клиенты", "Контрагенты"}) {
        auto row = section->insertRow(section->rows.size());
        setProperty(row, foldName(U"ИмяСправочника"), U"ИмяСправочника",
                    Value::string(fromUtf8(name)));
    }
    setProperty(section->rows[1], foldName(U"Активный"), U"Активный", Value::boolean(true));
    EXPECT_EQ(form->findElement(U"ТаблицаИсточники")->shownValue(),
              nlohmann::json::parse(R"([["Клиенты","Нет"],["Контрагенты","Да"]])"));
    // A column shows no value of its own.
    EXPECT_TRUE(form->findElement(U"ТаблицаИсточникиИмяСправочника")->shownValue().is_null());

    form->findElement(U"КнопкаПолучатель")->userPress();
    form->findElement(U"КнопкаПолучатель")->userPress();
    auto* recipients = form->findElement(U"ТаблицаПолучатели");
    EXPECT_EQ(recipients->shownValue(), nlohmann::json::parse(R"([[""],[""]])"));
    recipients->userChoose(1);
    EXPECT_EQ(status(), "Выбор: ТаблицаПолучателиПолучатель");
    EXPECT_THROW(recipients->userChoose(2), ui::SessionError);
    EXPECT_TRUE(errors().empty()) << errors().front();
}

} // namespace
} // namespace bsl::test
