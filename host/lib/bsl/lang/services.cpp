#include "bsl/lang/services.h"

#include <algorithm>
#include <ctime>
#include <iostream>

namespace bsl {
namespace {

class ConsoleUserInterface : public UserInterface {
public:
    void message(const Str& text) override { std::cout << toUtf8(text) << '\n'; }
};

class FunctionUserInterface : public UserInterface {
public:
    explicit FunctionUserInterface(std::function<void(const Str&)> sink) : sink_(std::move(sink)) {}
    void message(const Str& text) override { sink_(text); }

private:
    std::function<void(const Str&)> sink_;
};

class SystemClock : public Clock {
public:
    DateTime now() const override {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        auto d = DateTime::fromCivil({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)});
        return d ? *d : DateTime();
    }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(DateTime moment) : moment_(moment) {}
    DateTime now() const override { return moment_; }

private:
    DateTime moment_;
};

} // namespace

std::optional<size_t> UserInterface::chooseItem(const Str&, const Str&, const std::vector<Str>&,
                                                std::optional<size_t>) {
    raise("Интерактивная работа с пользователем невозможна");
}

void UserInterface::notifyLater(const Value&, Value) {
    raise("Интерактивная работа с пользователем невозможна");
}

std::shared_ptr<UserInterface> consoleUserInterface() {
    return std::make_shared<ConsoleUserInterface>();
}
std::shared_ptr<Clock> systemClock() {
    return std::make_shared<SystemClock>();
}
std::shared_ptr<UserInterface> messagesTo(std::function<void(const Str&)> sink) {
    return std::make_shared<FunctionUserInterface>(std::move(sink));
}
std::shared_ptr<Clock> fixedClock(DateTime moment) {
    return std::make_shared<FixedClock>(moment);
}

} // namespace bsl
