// A small processing with one managed form, built in memory: the attributes,
// elements and commands every managed-form test uses, with the module text
// given by the test. The session records what the person saw.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bsl/lang/interpreter.h"
#include "platform/forms/form.h"
#include "platform/processing/processing.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/transcript.h"

namespace bsl::test {

class ManagedFormFixture : public ::testing::Test {
protected:
    ManagedFormFixture();
    ~ManagedFormFixture() override;

    // The processing "Тест" whose form "Форма" has the module `source`:
    // attributes Объект (main), Имя (string), Сумма (number), Флаг (boolean),
    // Таблица (value table, column Получатель); elements ПолеИмя (Имя,
    // ПриИзменении → ИмяПриИзменении), Флажок (Флаг), ДекорацияСтатус,
    // КнопкаПосчитать (command Посчитать → Посчитать), КнопкаЗакрыть (the
    // standard Close), ТаблицаСписок (Таблица, ПриАктивизацииСтроки →
    // СписокПриАктивизацииСтроки, ПередНачаломДобавления →
    // СписокПередНачаломДобавления); form events ПриСозданииНаСервере,
    // ПриОткрытии, ПриЗакрытии, each to the procedure of the same name.
    // `objectModule` is the processing's object module (none when empty).
    // Throws ScriptError when a module does not compile.
    std::shared_ptr<forms::Form> makeForm(const std::string& source,
                                          const std::string& objectModule = {});

    // The transcript's events of one kind, their "text" fields.
    std::vector<std::string> texts(std::string_view kind) const;
    // The "text" of every "error" event: the script errors shown.
    std::vector<std::string> errors() const { return texts("error"); }
    std::vector<std::string> messages() const { return texts("message"); }

    Interpreter in;
    std::shared_ptr<ui::Transcript> transcript = std::make_shared<ui::Transcript>();
    std::shared_ptr<ui::ScriptedUser> user = std::make_shared<ui::ScriptedUser>();

private:
    std::shared_ptr<processing::Processing> model_;
};

} // namespace bsl::test
