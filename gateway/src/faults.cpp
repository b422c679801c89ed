#include "faults.h"

#include <stdexcept>

namespace gateway {
namespace {

int to_int(const std::string& name, const std::string& text, int low, int high) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < low || value > high) {
        throw std::invalid_argument("fault parameter " + name + "=\"" + text +
                                    "\" must be a number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    }
    return value;
}

const char* kind_name(Fault::Kind kind) {
    switch (kind) {
    case Fault::Kind::answer:
        return "answer";
    case Fault::Kind::status:
        return "status";
    case Fault::Kind::body:
        return "body";
    case Fault::Kind::drop:
        return "drop";
    case Fault::Kind::truncate:
        return "truncate";
    }
    return "?";
}

} // namespace

std::string Fault::describe() const {
    std::string text = kind_name(kind);
    if (kind == Kind::status) text += " " + std::to_string(status);
    if (!location.empty()) text += " location=" + location;
    if (delay.count() > 0) text += " delay_ms=" + std::to_string(delay.count());
    return text;
}

Fault make_fault(const std::string& kind, const std::multimap<std::string, std::string>& params) {
    Fault fault;
    if (kind == "answer") {
    } else if (kind == "status" || kind == "500") {
        fault.kind = Fault::Kind::status;
        fault.status = 500;
    } else if (kind == "redirect" || kind == "302" || kind == "303") {
        fault.kind = Fault::Kind::status;
        fault.status = kind == "303" ? 303 : 302;
        fault.location = "/balance.xml";
    } else if (kind == "not-xml") {
        fault.kind = Fault::Kind::body;
        fault.body = "<html><body>Service temporarily unavailable</body>";
    } else if (kind == "empty") {
        fault.kind = Fault::Kind::body;
    } else if (kind == "slow") {
        fault.delay = std::chrono::milliseconds(2000);
    } else if (kind == "drop") {
        fault.kind = Fault::Kind::drop;
    } else if (kind == "truncate") {
        fault.kind = Fault::Kind::truncate;
    } else {
        throw std::invalid_argument("unknown fault kind \"" + kind + "\"");
    }

    for (const auto& [name, value] : params) {
        if (name == "kind" || name == "path") continue; // addressed the fault, not shaped it
        if (name == "status") {
            fault.status = to_int(name, value, 100, 599);
            if (fault.kind == Fault::Kind::answer) fault.kind = Fault::Kind::status;
        } else if (name == "location") {
            fault.location = value;
        } else if (name == "body") {
            fault.body = value;
            if (fault.kind == Fault::Kind::answer) fault.kind = Fault::Kind::body;
        } else if (name == "delay_ms") {
            fault.delay = std::chrono::milliseconds(to_int(name, value, 0, 3'600'000));
        } else if (name == "times") {
            fault.times = to_int(name, value, 0, 1'000'000);
        } else if (name == "header") {
            const auto colon = value.find(':');
            if (colon == std::string::npos || colon == 0) {
                throw std::invalid_argument("fault header \"" + value + "\" must read Name: value");
            }
            std::string header_value = value.substr(colon + 1);
            header_value.erase(0, header_value.find_first_not_of(' '));
            fault.headers.emplace_back(value.substr(0, colon), header_value);
        } else {
            throw std::invalid_argument("unknown fault parameter \"" + name + "\"");
        }
    }
    return fault;
}

void FaultBook::arm(const std::string& path, Fault fault) {
    std::scoped_lock lock(mutex_);
    armed_[path] = std::move(fault);
}

void FaultBook::clear() {
    std::scoped_lock lock(mutex_);
    armed_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& path) {
    std::scoped_lock lock(mutex_);
    auto it = armed_.find(path);
    if (it == armed_.end()) it = armed_.find("*");
    if (it == armed_.end()) return std::nullopt;
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) armed_.erase(it);
    return fault;
}

} // namespace gateway
