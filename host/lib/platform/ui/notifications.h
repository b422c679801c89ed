// Asynchronous dialogs: ПоказатьВопрос and its kin return at once and the
// procedure named by their ОписаниеОповещения runs after the current event
// handler ends, with the person's answer. The dialogs post the call here;
// the forms layer drains the queue after each event handler it runs.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "bsl/lang/interpreter.h"

namespace bsl::ui {

class Notifications {
public:
    void post(std::function<void()> callback);
    // Runs the pending callbacks in the order they were posted, including
    // those posted while draining. A callback that throws stops the drain;
    // the ones after it stay queued.
    void drain();
    bool empty() const { return pending_.empty(); }

private:
    std::deque<std::function<void()>> pending_;
};

// A module a notification can call back (ОписаниеОповещения.Модуль): the
// form (ЭтаФорма) or the object (ЭтотОбъект). The forms layer's objects
// implement it.
class ProcedureHost {
public:
    virtual ~ProcedureHost() = default;
    enum class Found { Missing, Private, Exported };
    // Whether the module has a procedure (or function) of that name.
    virtual Found findProcedure(const Str& name) const = 0;
    // Calls it; arguments by reference, as Interpreter::call.
    virtual Value callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) = 0;
};

// ОписаниеОповещения(ИмяПроцедуры, Модуль, ДополнительныеПараметры).
class NotifyDescription : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Str procedureName;
    Value module;
    Value additionalParameters;
};

// ВыполнитьОбработкуОповещения: calls the described procedure now with
// (result, additional parameters). Undefined `description` does nothing, as
// on the platform; anything else not a NotifyDescription is a bad argument.
void runNotification(Interpreter& in, const Value& description, const Value& result,
                     size_t argumentIndex = 0);
// Refuses, as a bad argument at `argumentIndex`, what is neither Неопределено
// nor an ОписаниеОповещения: asynchronous dialogs check it before they show.
void requireNotifyDescription(const Value& description, size_t argumentIndex);
// Posts the same call to the session's Notifications, to run after the
// current handler. Checks the description at once.
void notifyLater(Interpreter& in, const Value& description, Value result, size_t argumentIndex = 0);

} // namespace bsl::ui
