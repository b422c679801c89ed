#include "session_fixture.h"

#include <gtest/gtest.h>

#include "platform/ui/notifications.h"
#include "platform/ui/register_ui.h"

namespace bsl::test {
namespace {

// The module under test as a notification can reach it.
class ModuleHost : public Object, public ui::ProcedureHost {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ТестовыйМодуль", "TestModule");
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    Found findProcedure(const Str& name) const override {
        return instance && instance->module().findMethod(foldName(name)) ? Found::Exported
                                                                         : Found::Missing;
    }
    Value callProcedure(Interpreter& in, const Str& name, std::vector<Value>& args) override {
        return in.call(*instance, name, args);
    }

    std::shared_ptr<ModuleInstance> instance;
};

} // namespace

SessionOutcome runSession(const std::string& source, const std::string& answers,
                          SessionOptions options) {
    SessionOutcome out;
    auto transcript = std::make_shared<ui::Transcript>();
    auto user = std::make_shared<ui::ScriptedUser>(nlohmann::json::parse(answers));
    auto host = std::make_shared<ModuleHost>();
    HostSettings settings;
    settings.generation = options.generation;
    Interpreter in(settings);
    try {
        in.services().provide(fixedClock(*DateTime::fromCivil({2024, 1, 31, 10, 30, 0})));
        registerStandardLibrary(in);
        ui::registerUserInterface(in, transcript, user);
        Value self = Value::object(host);
        in.globals().addProperty(
            GlobalProperty{U"ЭтотОбъект", U"ThisObject", [self](Interpreter&) { return self; }});
        host->instance = in.instantiate(in.compile(fromUtf8(source), U"Тест"));
        {
            ui::ExecutionSide::Guard side(in.services().get<ui::ExecutionSide>(), options.side);
            in.run(*host->instance);
        }
        in.services().get<ui::Notifications>().drain();
    } catch (const ScriptError& e) {
        out.error = toUtf8(e.text());
    } catch (const ui::SessionError& e) {
        out.sessionError = e.what();
    }
    // The module and its host refer to each other only through this test.
    host->instance.reset();
    out.events = transcript->events();
    out.answersLeft = !user->exhausted();
    return out;
}

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

void expectCase(const SessionCase& c, SessionOptions options) {
    SessionOutcome out = runSession(c.source, c.answers, options);
    EXPECT_EQ(out.error, c.error ? c.error : "") << c.name;
    if (c.sessionError) {
        EXPECT_NE(out.sessionError.find(c.sessionError), std::string::npos)
            << c.name << ": " << out.sessionError;
    } else {
        EXPECT_EQ(out.sessionError, "") << c.name;
    }
    if (c.events) {
        EXPECT_EQ(out.events, nlohmann::json::parse(c.events)) << c.name;
    }
    if (!c.error && !c.sessionError) {
        EXPECT_FALSE(out.answersLeft) << c.name;
    }
}

} // namespace bsl::test
