#include "platform/ui/notifications.h"

#include "bsl/stdlib/args.h"

namespace bsl::ui {

void Notifications::post(std::function<void()> callback) {
    pending_.push_back(std::move(callback));
}

void Notifications::drain() {
    while (!pending_.empty()) {
        auto callback = std::move(pending_.front());
        pending_.pop_front();
        callback();
    }
}

const ClassInfo& NotifyDescription::cls() {
    static ClassInfo c("ОписаниеОповещения", "NotifyDescription");
    static bool described = [] {
        using N = NotifyDescription;
        c.property<N>("ИмяПроцедуры", "ProcedureName",
                      [](N& n) { return Value::string(n.procedureName); })
            .property<N>("Модуль", "Module", [](N& n) { return n.module; })
            .property<N>("ДополнительныеПараметры", "AdditionalParameters",
                         [](N& n) { return n.additionalParameters; });
        return true;
    }();
    (void)described;
    return c;
}

namespace {

NotifyDescription* descriptionOf(const Value& v) {
    return v.isObject() ? dynamic_cast<NotifyDescription*>(v.asObject().get()) : nullptr;
}

ProcedureHost& hostOf(const NotifyDescription& d) {
    auto* host =
        d.module.isObject() ? dynamic_cast<ProcedureHost*>(d.module.asObject().get()) : nullptr;
    // Only a form or an object module can be called back; anything else was
    // refused when the description was made.
    if (!host) raise("Неверный тип параметра 'Модуль' описания оповещения");
    return *host;
}

void call(Interpreter& in, NotifyDescription& d, const Value& result) {
    ProcedureHost& host = hostOf(d);
    // Procedures of the form's own module are called whether exported or not.
    if (host.findProcedure(d.procedureName) == ProcedureHost::Found::Missing)
        raise(u("Метод объекта не обнаружен (") + d.procedureName + U")");
    std::vector<Value> args{result, d.additionalParameters};
    host.callProcedure(in, d.procedureName, args);
}

} // namespace

void runNotification(Interpreter& in, const Value& description, const Value& result,
                     size_t argumentIndex) {
    if (description.isUndefined()) return;
    NotifyDescription* d = descriptionOf(description);
    if (!d) badArgument(argumentIndex);
    call(in, *d, result);
}

void requireNotifyDescription(const Value& description, size_t argumentIndex) {
    if (!description.isUndefined() && !descriptionOf(description)) badArgument(argumentIndex);
}

void notifyLater(Interpreter& in, const Value& description, Value result, size_t argumentIndex) {
    requireNotifyDescription(description, argumentIndex);
    if (description.isUndefined()) return;
    Notifications& queue = in.services().get<Notifications>();
    queue.post([&in, description, result = std::move(result)] {
        call(in, *descriptionOf(description), result);
    });
}

} // namespace bsl::ui
