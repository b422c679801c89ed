// The person who answers the dialogs of a session: a queue of answers given
// in advance, taken in the order the dialogs come. Nothing ever waits for
// input: a dialog with no answer left, or an answer the dialog cannot take,
// ends the run with a SessionError naming the dialog.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace bsl::ui {

// Ends a scripted run. Not a script error: Попытка in a script does not catch
// it, so a session that went off its script stops where it went off.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedUser {
public:
    ScriptedUser() = default;
    // `answers` is an array; each item is whatever the dialogs accept
    // (docs/session.md): a button name for a question, an item for a choice,
    // {"cancel": true} for Отмена...
    explicit ScriptedUser(nlohmann::json answers);

    // The next answer for the dialog described by `dialog` (its transcript
    // event without the answer). Throws SessionError naming the dialog when
    // no answer is left.
    nlohmann::json next(const nlohmann::json& dialog);
    // For a dialog that found the answer unusable: the run ends naming both.
    [[noreturn]] void refuse(const nlohmann::json& dialog, const nlohmann::json& answer,
                             const std::string& why) const;
    bool exhausted() const { return position_ >= answers_.size(); }
    void append(nlohmann::json answer) { answers_.push_back(std::move(answer)); }

private:
    nlohmann::json answers_ = nlohmann::json::array();
    std::size_t position_ = 0;
};

} // namespace bsl::ui
