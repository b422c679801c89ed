// What the platform keeps for each infobase user between runs: the values of
// СохранитьЗначение and the common settings storage. Kept in one JSON file
// (beside the infobase, or wherever the caller names), rewritten whole at
// every save so a second run finds what the first one saved.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bsl/lang/interpreter.h"

namespace bsl::settings {

class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SavedSettings {
public:
    // Reads the file when it exists; a file that is not ours throws
    // SettingsFileError naming it. The user is the session's infobase user.
    SavedSettings(std::string file, Str userName, Str fullUserName = {});

    // "<infobase file>.settings": where a session with an infobase keeps them.
    static std::string besideInfobase(const std::string& infobaseFile);

    const std::string& file() const { return file_; }
    const Str& userName() const { return userName_; }
    // The full name shown to people; the user name when none was given.
    const Str& fullUserName() const { return fullUserName_.empty() ? userName_ : fullUserName_; }

    // Values are held in the internal string form (ЗначениеВСтрокуВнутр).
    void saveValue(const Str& user, const Str& key, const Str& internalForm);
    std::optional<Str> savedValue(const Str& user, const Str& key) const;
    void saveCommon(const Str& user, const Str& objectKey, const Str& settingsKey,
                    const Str& internalForm);
    std::optional<Str> commonValue(const Str& user, const Str& objectKey,
                                   const Str& settingsKey) const;

    // Presets for a session, saved to the file like a script's saves:
    //   {"<user>": {"values": {"<key>": value, ...},
    //               "common": [{"object": "...", "settings": "...", "value": value}, ...]}}
    // where a value is a JSON string, number, boolean or null (Строка, Число,
    // Булево, Неопределено), or {"internal": "<internal string form>"}.
    void preset(const nlohmann::json& presets);
    // The same from script values (references, collections...), for a host
    // that builds them with an interpreter.
    void presetValue(Interpreter& in, const Str& user, const Str& key, const Value& value);
    void presetCommon(Interpreter& in, const Str& user, const Str& objectKey,
                      const Str& settingsKey, const Value& value);

    // Everything saved, per user, in the preset shape with every value in
    // its internal string form: for the end of a session's transcript.
    nlohmann::json snapshot() const;

private:
    struct UserSettings {
        std::map<Str, Str> values;
        std::map<std::pair<Str, Str>, Str> common; // (object key, settings key) -> value
    };

    void load();
    void store() const;

    std::string file_;
    Str userName_;
    Str fullUserName_;
    std::map<Str, UserSettings> users_;
};

} // namespace bsl::settings
