#include "platform/ui/transcript.h"

#include <stdexcept>

namespace bsl::ui {

void Transcript::add(nlohmann::json event) {
    if (!event.is_object() || !event.contains("event"))
        throw std::invalid_argument("transcript event without a kind: " + event.dump());
    events_.push_back(std::move(event));
}

nlohmann::json Transcript::eventsOf(std::string_view kind) const {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& e : events_)
        if (e["event"] == kind) found.push_back(e);
    return found;
}

} // namespace bsl::ui
