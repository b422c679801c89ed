// The managed form (script class "УправляемаяФорма"): its module compiled
// once for the client and once for the server; client code reaching a server
// method makes a server call that runs a fresh server copy of the module with
// the form (&НаСервере) or without it (&НаСервереБезКонтекста). The module
// sees the form's attributes (Объект is the processing), Элементы, Команды
// and Параметры unqualified, never the processing's attributes themselves.
#pragma once

#include "platform/forms/form.h"
#include "platform/forms/managed/client_server.h"

namespace bsl::forms::managed {

class ManagedForm : public Form {
public:
    using Form::Form;
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;

    // Refused in ПриСозданииНаСервере: the form never opens.
    bool open(bool modal = false) override;
    bool refusedAtCreation() const { return refused_; }

    // A server method of the module called from the client: arguments and
    // result cross the boundary, dialogs refuse while it runs.
    Value serverCall(const Str& name, std::vector<Value>& args);
    // Runs a command of the form as its button does: the action gets the
    // command (Команды.Имя).
    void runCommand(const Str& name);

    // The form's parameters as the module sees them (Параметры): a structure,
    // empty when the form was made without.
    Value parametersStructure();

    // Server-only members refuse on the client with the platform's message.
    void requireServer(const char* method) const;
    void requireClient(const char* method) const;
    void requireWindow(const char* method) const override { requireClient(method); }

protected:
    std::shared_ptr<FormElement> makeElement(const processing::FormElement& model) override;
    std::vector<ContextShape> moduleShapes() const override;
    std::vector<ObjectRef> moduleContexts() override;
    CompileOptions moduleOptions() const override;
    void afterBuild() override;

private:
    ContextShape sideShape(ModuleSide side) const;

    std::shared_ptr<const Module> serverModule_;
    bool refused_ = false;
};

// Registers the managed kind with the session's windows.
void registerManagedForms(Interpreter& in);

} // namespace bsl::forms::managed
