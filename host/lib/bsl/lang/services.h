// The session's services: what a running script reaches outside the language
// (the user interface, the clock, the infobase, saved settings, files). One
// place per interpreter; the platform layers provide them, the objects and
// global functions they register look them up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "bsl/core/date_time.h"
#include "bsl/core/errors.h"
#include "bsl/core/value.h"

namespace bsl {

// What the person at the screen sees of plain messages. The forms layer
// replaces it with one that records dialogs too.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Сообщить: one call, one line of the message window.
    virtual void message(const Str& text) = 0;
    // A list the person picks one item from (СписокЗначений.ВыбратьЭлемент;
    // `dialog` is the method's name): the index picked, or none when
    // cancelled. A session without dialogs refuses, as a non-interactive
    // session of the platform does.
    virtual std::optional<size_t> chooseItem(const Str& dialog, const Str& title,
                                             const std::vector<Str>& items,
                                             std::optional<size_t> initial);
    // The same choice as a pop-up menu by the current field (7.7's
    // ВыбратьЗначение with Способ 1 or 2); a list unless the session shows
    // menus of its own.
    virtual std::optional<size_t> chooseFromMenu(const Str& dialog, const Str& title,
                                                 const std::vector<Str>& items,
                                                 std::optional<size_t> initial) {
        return chooseItem(dialog, title, items, initial);
    }
    // Calls a notification (ОписаниеОповещения) with the result once the
    // current event handler ends (ПоказатьВыборЭлемента and the like).
    virtual void notifyLater(const Value& notification, Value result);
};

// ТекущаяДата.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

// Standard output for messages, the machine's local time for the clock.
std::shared_ptr<UserInterface> consoleUserInterface();
std::shared_ptr<Clock> systemClock();
// Messages handed to a function (tests, embedding hosts).
std::shared_ptr<UserInterface> messagesTo(std::function<void(const Str&)> sink);
// A clock that always shows the given moment (tests, scripted sessions).
std::shared_ptr<Clock> fixedClock(DateTime moment);

class Services {
public:
    template <class S> void provide(std::shared_ptr<S> service) {
        entries_[std::type_index(typeid(S))] = std::shared_ptr<void>(std::move(service));
    }
    template <class S> S* find() const {
        auto it = entries_.find(std::type_index(typeid(S)));
        return it == entries_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    // The service as shared, for a layer that wraps the one it replaces.
    template <class S> std::shared_ptr<S> shared() const {
        auto it = entries_.find(std::type_index(typeid(S)));
        return it == entries_.end() ? nullptr : std::static_pointer_cast<S>(it->second);
    }
    // The service, or the script error a platform without it would give.
    template <class S> S& get() const {
        if (S* s = find<S>()) return *s;
        raise("Сервис платформы недоступен в этом сеансе");
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

} // namespace bsl
