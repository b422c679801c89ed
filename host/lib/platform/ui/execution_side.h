// Which side of the managed client the running code is on. Dialogs exist
// only on the client: code called on the server (&НаСервере and its kin)
// that reaches a dialog ends with the error the platform gives for a name
// the server context does not have. The forms layer marks server calls with
// a guard; everything else runs on the client.
#pragma once

namespace bsl::ui {

enum class Side { Client, Server };

class ExecutionSide {
public:
    Side current() const { return current_; }
    bool onServer() const { return current_ == Side::Server; }

    // Sets the side for its lifetime and restores the previous one after,
    // also when the call ends in an error.
    class Guard {
    public:
        Guard(ExecutionSide& side, Side now) : side_(side), previous_(side.current_) {
            side_.current_ = now;
        }
        ~Guard() { side_.current_ = previous_; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        ExecutionSide& side_;
        Side previous_;
    };

private:
    Side current_ = Side::Client;
};

} // namespace bsl::ui
