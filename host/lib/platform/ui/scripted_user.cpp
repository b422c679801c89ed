#include "platform/ui/scripted_user.h"

namespace bsl::ui {

namespace {
std::string describe(const nlohmann::json& dialog) {
    std::string kind = dialog.value("event", std::string("dialog"));
    if (dialog.contains("text") && dialog["text"].is_string())
        return kind + " \"" + dialog["text"].get<std::string>() + "\"";
    if (dialog.contains("title") && dialog["title"].is_string())
        return kind + " \"" + dialog["title"].get<std::string>() + "\"";
    return kind;
}
} // namespace

ScriptedUser::ScriptedUser(nlohmann::json answers) : answers_(std::move(answers)) {
    if (!answers_.is_array()) throw SessionError("the answers to dialogs must be a JSON array");
}

nlohmann::json ScriptedUser::next(const nlohmann::json& dialog) {
    if (exhausted()) throw SessionError("no answer left for the dialog " + describe(dialog));
    return answers_[position_++];
}

void ScriptedUser::refuse(const nlohmann::json& dialog, const nlohmann::json& answer,
                          const std::string& why) const {
    throw SessionError("the answer " + answer.dump() + " does not fit the dialog " +
                       describe(dialog) + ": " + why);
}

} // namespace bsl::ui
