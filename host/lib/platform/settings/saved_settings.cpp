#include "platform/settings/saved_settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bsl/core/decimal.h"
#include "bsl/stdlib/internal_string.h"

namespace bsl::settings {
namespace {

constexpr const char* kFormat = "nomvex-saved-settings-1";

std::string s(const Str& text) {
    return toUtf8(text);
}

Str quotedInternal(const std::string& utf8) {
    Str out = U"\"";
    for (char32_t c : fromUtf8(utf8)) {
        if (c == U'"') out += U'"';
        out += c;
    }
    return out + U"\"";
}

// A preset value in JSON as the internal string form of the script value.
Str internalFromJson(const nlohmann::json& v, const std::string& where) {
    if (v.is_null()) return U"{\"U\"}";
    if (v.is_boolean()) return v.get<bool>() ? U"{\"B\",1}" : U"{\"B\",0}";
    if (v.is_number()) {
        std::string text =
            v.is_number_float() ? nlohmann::json(v).dump() : std::to_string(v.get<int64_t>());
        if (!Decimal::parse(text)) throw SettingsFileError(where + ": not a number: " + text);
        return U"{\"N\"," + fromUtf8(text) + U"}";
    }
    if (v.is_string()) return U"{\"S\"," + quotedInternal(v.get<std::string>()) + U"}";
    if (v.is_object() && v.size() == 1 && v.contains("internal") && v["internal"].is_string())
        return fromUtf8(v["internal"].get<std::string>());
    throw SettingsFileError(where +
                            ": a value is a string, number, boolean, null or {\"internal\": text}");
}

} // namespace

SavedSettings::SavedSettings(std::string file, Str userName, Str fullUserName)
    : file_(std::move(file)), userName_(std::move(userName)),
      fullUserName_(std::move(fullUserName)) {
    load();
}

std::string SavedSettings::besideInfobase(const std::string& infobaseFile) {
    return infobaseFile + ".settings";
}

void SavedSettings::load() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return; // nothing saved yet
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.value("format", "") != kFormat ||
        !doc.contains("users") || !doc["users"].is_object())
        throw SettingsFileError("saved settings file " + file_ + " is not in the " + kFormat +
                                " format");
    try {
        for (const auto& [user, data] : doc["users"].items()) {
            UserSettings& u = users_[fromUtf8(user)];
            for (const auto& [key, value] : data.at("values").items())
                u.values[fromUtf8(key)] = fromUtf8(value.get<std::string>());
            for (const auto& entry : data.at("common"))
                u.common[{fromUtf8(entry.at("object").get<std::string>()),
                          fromUtf8(entry.at("settings").get<std::string>())}] =
                    fromUtf8(entry.at("value").get<std::string>());
        }
    } catch (const nlohmann::json::exception& e) {
        throw SettingsFileError("saved settings file " + file_ + ": " + e.what());
    }
}

void SavedSettings::store() const {
    nlohmann::json users = nlohmann::json::object();
    for (const auto& [user, data] : users_) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [key, value] : data.values)
            values[s(key)] = s(value);
        nlohmann::json common = nlohmann::json::array();
        for (const auto& [keys, value] : data.common)
            common.push_back(
                {{"object", s(keys.first)}, {"settings", s(keys.second)}, {"value", s(value)}});
        users[s(user)] = {{"values", values}, {"common", common}};
    }
    nlohmann::json doc = {{"format", kFormat}, {"users", users}};
    // Written beside and renamed over, so a run that stops midway leaves the
    // previous file whole.
    std::string temporary = file_ + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << doc.dump(1) << '\n';
        out.close();
        if (!out) throw SettingsFileError("cannot write saved settings file " + temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file_, ec);
    if (ec)
        throw SettingsFileError("cannot replace saved settings file " + file_ + ": " +
                                ec.message());
}

void SavedSettings::saveValue(const Str& user, const Str& key, const Str& internalForm) {
    users_[user].values[key] = internalForm;
    store();
}

std::optional<Str> SavedSettings::savedValue(const Str& user, const Str& key) const {
    auto u = users_.find(user);
    if (u == users_.end()) return std::nullopt;
    auto v = u->second.values.find(key);
    if (v == u->second.values.end()) return std::nullopt;
    return v->second;
}

void SavedSettings::saveCommon(const Str& user, const Str& objectKey, const Str& settingsKey,
                               const Str& internalForm) {
    users_[user].common[{objectKey, settingsKey}] = internalForm;
    store();
}

std::optional<Str> SavedSettings::commonValue(const Str& user, const Str& objectKey,
                                              const Str& settingsKey) const {
    auto u = users_.find(user);
    if (u == users_.end()) return std::nullopt;
    auto v = u->second.common.find({objectKey, settingsKey});
    if (v == u->second.common.end()) return std::nullopt;
    return v->second;
}

void SavedSettings::preset(const nlohmann::json& presets) {
    if (!presets.is_object())
        throw SettingsFileError("saved settings presets: an object of users expected");
    for (const auto& [user, data] : presets.items()) {
        std::string where = "saved settings presets, user " + user;
        UserSettings& u = users_[fromUtf8(user)];
        if (data.contains("values")) {
            if (!data["values"].is_object())
                throw SettingsFileError(where + ": \"values\" is an object of keys");
            for (const auto& [key, value] : data["values"].items())
                u.values[fromUtf8(key)] = internalFromJson(value, where + ", key " + key);
        }
        if (data.contains("common")) {
            if (!data["common"].is_array())
                throw SettingsFileError(where + ": \"common\" is an array");
            for (const auto& entry : data["common"]) {
                if (!entry.is_object() || !entry.contains("object") ||
                    !entry["object"].is_string() || !entry.contains("value"))
                    throw SettingsFileError(where +
                                            ": a common setting has \"object\" and \"value\"");
                Str settingsKey = fromUtf8(entry.value("settings", ""));
                u.common[{fromUtf8(entry["object"].get<std::string>()), settingsKey}] =
                    internalFromJson(entry["value"],
                                     where + ", object " + entry["object"].get<std::string>());
            }
        }
    }
    store();
}

void SavedSettings::presetValue(Interpreter& in, const Str& user, const Str& key,
                                const Value& value) {
    saveValue(user, key, valueToInternalString(in, value));
}

void SavedSettings::presetCommon(Interpreter& in, const Str& user, const Str& objectKey,
                                 const Str& settingsKey, const Value& value) {
    saveCommon(user, objectKey, settingsKey, valueToInternalString(in, value));
}

nlohmann::json SavedSettings::snapshot() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [user, data] : users_) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [key, value] : data.values)
            values[s(key)] = {{"internal", s(value)}};
        nlohmann::json common = nlohmann::json::array();
        for (const auto& [keys, value] : data.common)
            common.push_back({{"object", s(keys.first)},
                              {"settings", s(keys.second)},
                              {"value", {{"internal", s(value)}}}});
        out[s(user)] = {{"values", values}, {"common", common}};
    }
    return out;
}

} // namespace bsl::settings
