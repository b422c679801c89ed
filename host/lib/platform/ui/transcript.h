// What the person at the screen saw during a session, in the order it
// happened: the transcript every scripted run prints and every form test
// reads. Each event is a JSON object whose "event" names its kind; the kinds
// and their fields are listed in docs/session.md and do not change shape once
// published, since session tests compare them.
#pragma once

#include <nlohmann/json.hpp>

namespace bsl::ui {

class Transcript {
public:
    // Appends one event; `event` must be an object with an "event" field.
    void add(nlohmann::json event);
    // The last event, when there is one (to fold a change into what was
    // just shown); null when the transcript is empty.
    nlohmann::json* last() { return events_.empty() ? nullptr : &events_.back(); }
    const nlohmann::json& events() const { return events_; }
    // The events of one kind, in order (tests).
    nlohmann::json eventsOf(std::string_view kind) const;

private:
    nlohmann::json events_ = nlohmann::json::array();
};

} // namespace bsl::ui
