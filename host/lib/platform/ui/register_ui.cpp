#include "platform/ui/register_ui.h"

#include "bsl/stdlib/args.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/execution_side.h"
#include "platform/ui/notifications.h"
#include "platform/ui/registration_parts.h"

namespace bsl::ui {
namespace {

// What the person sees of messages and value-list dialogs in a scripted
// session. Without a transcript the messages go where they went before.
class SessionUserInterface : public UserInterface {
public:
    SessionUserInterface(Interpreter& in, std::shared_ptr<UserInterface> previous)
        : in_(in), previous_(std::move(previous)) {}

    void message(const Str& text) override {
        if (!in_.services().find<Transcript>() && previous_)
            previous_->message(text);
        else
            Dialogs(in_).message(text);
    }

    std::optional<size_t> chooseItem(const Str& dialog, const Str& title,
                                     const std::vector<Str>& items,
                                     std::optional<size_t> initial) override {
        std::vector<ChoiceItem> choices;
        for (const Str& p : items)
            choices.push_back({Value(), p});
        return Dialogs(in_).chooseFromList(dialog, title, choices, initial);
    }

    std::optional<size_t> chooseFromMenu(const Str& dialog, const Str& title,
                                         const std::vector<Str>& items,
                                         std::optional<size_t> initial) override {
        std::vector<ChoiceItem> choices;
        for (const Str& p : items)
            choices.push_back({Value(), p});
        return Dialogs(in_).chooseFromMenu(dialog, title, choices, initial);
    }

    void notifyLater(const Value& notification, Value result) override {
        ui::notifyLater(in_, notification, std::move(result));
    }

private:
    Interpreter& in_;
    std::shared_ptr<UserInterface> previous_;
};

// СообщениеПользователю: a message that may point at a form's field; here
// only its text reaches the message window.
class UserMessage : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("СообщениеПользователю", "UserMessage");
        static bool described = [] {
            using M = UserMessage;
            auto text = [](Value M::*field) {
                return std::make_pair([field](M& m) { return m.*field; },
                                      [field](M& m, const Value& v) { m.*field = v; });
            };
            auto [getText, setText] = text(&M::text);
            auto [getField, setField] = text(&M::field);
            auto [getPath, setPath] = text(&M::dataPath);
            auto [getKey, setKey] = text(&M::dataKey);
            c.property<M>(
                 "Текст", "Text", getText,
                 [](M& m, const Value& v) { m.text = Value::string(bsl::presentation(v)); })
                .property<M>("Поле", "Field", getField, setField)
                .property<M>("ПутьКДанным", "DataPath", getPath, setPath)
                .property<M>("КлючДанных", "DataKey", getKey, setKey)
                .procedure<M>("Сообщить", "Message", 0, 0, [](M& m, Interpreter& in, Args) {
                    in.message(bsl::presentation(m.text));
                });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    Value text = Value::string({});
    Value field = Value::string({});
    Value dataPath = Value::string({});
    Value dataKey;
};

} // namespace

const std::unordered_set<Str>& clientOnlyGlobals() {
    static const std::unordered_set<Str> names = [] {
        const char* const all[][2] = {
            {"Вопрос", "DoQueryBox"},
            {"ПоказатьВопрос", "ShowQueryBox"},
            {"Предупреждение", "DoMessageBox"},
            {"ПоказатьПредупреждение", "ShowMessageBox"},
            {"Состояние", "Status"},
            {"ВвестиСтроку", "InputString"},
            {"ВвестиЧисло", "InputNumber"},
            {"ВвестиДату", "InputDate"},
            {"ПоказатьВводСтроки", "ShowInputString"},
            {"ПоказатьВводЧисла", "ShowInputNumber"},
            {"ПоказатьВводДаты", "ShowInputDate"},
            {"НастройкаПериода", "PeriodSettings"},
            {"ДиалогРедактированияСтандартногоПериода", "StandardPeriodEditDialog"},
        };
        std::unordered_set<Str> folded;
        for (const auto& pair : all)
            for (const char* name : pair)
                folded.insert(foldName(u(name)));
        return folded;
    }();
    return names;
}

void registerUserInterface(Interpreter& in, std::shared_ptr<Transcript> transcript,
                           std::shared_ptr<ScriptedUser> user) {
    Services& s = in.services();
    if (transcript) s.provide(std::move(transcript));
    if (user)
        s.provide(std::move(user));
    else if (!s.find<ScriptedUser>())
        s.provide(std::make_shared<ScriptedUser>());
    if (!s.find<Notifications>()) s.provide(std::make_shared<Notifications>());
    if (!s.find<ExecutionSide>()) s.provide(std::make_shared<ExecutionSide>());
    std::shared_ptr<UserInterface> previous = s.shared<UserInterface>();
    s.provide<UserInterface>(std::make_shared<SessionUserInterface>(in, previous));

    // The dialects' dialogs differ in names, arguments and results.
    if (in.dialect() == Dialect::V77) {
        registerDialogFunctions77(in);
        return;
    }
    registerDialogFunctions(in);
    registerPeriodObjects(in);
    registerColors(in);
    if (generationHas(in, "СообщениеПользователю"))
        in.globals().addType(UserMessage::cls().type(), [](Interpreter&, Args) {
            return Value::object(std::make_shared<UserMessage>());
        });
}

} // namespace bsl::ui
