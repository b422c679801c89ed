#include "platform/infobase/users.h"

#include <set>

#include "platform/infobase/description.h"

namespace bsl::infobase {
namespace {

InfobaseUser userFromRow(SqlStatement& st) {
    InfobaseUser u;
    u.name = fromUtf8(std::get<std::string>(st.column(0)));
    u.fullName = fromUtf8(std::get<std::string>(st.column(1)));
    u.id = *identity::Uuid::parse(std::get<std::string>(st.column(2)));
    return u;
}

} // namespace

void ensureUsersTable(Database& db) {
    db.execute("CREATE TABLE IF NOT EXISTS _users "
               "(name TEXT COLLATE BSL PRIMARY KEY, full_name TEXT, uuid TEXT)");
}

void addUser(Database& db, const InfobaseUser& u) {
    auto st = db.prepare("INSERT INTO _users (name, full_name, uuid) VALUES (?1, ?2, ?3)");
    st->bind(1, toUtf8(u.name));
    st->bind(2, toUtf8(u.fullName));
    st->bind(3, u.id.text());
    st->step();
}

void addDescribedUsers(Database& db, const nlohmann::json& users) {
    ensureUsersTable(db);
    if (users.is_null()) return;
    if (!users.is_array()) throw DescriptionError("users: a list is expected");
    std::set<Str> seen;
    for (size_t i = 0; i < users.size(); ++i) {
        const auto& j = users[i];
        std::string where = "users[" + std::to_string(i) + "]";
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
            throw DescriptionError(where + ": \"name\" (text) is expected");
        InfobaseUser u;
        u.name = fromUtf8(j["name"].get<std::string>());
        if (u.name.empty()) throw DescriptionError(where + ": a listed user has a name");
        if (!seen.insert(foldName(u.name)).second)
            throw DescriptionError(where + ": user \"" + toUtf8(u.name) + "\" is listed twice");
        u.fullName = j.contains("fullName") ? fromUtf8(j["fullName"].get<std::string>()) : u.name;
        if (j.contains("uuid")) {
            auto id = j["uuid"].is_string() ? identity::Uuid::parse(j["uuid"].get<std::string>())
                                            : std::nullopt;
            if (!id) throw DescriptionError(where + ": \"uuid\" is not a 36-character identifier");
            u.id = *id;
        } else {
            u.id = identity::Uuid::random();
        }
        addUser(db, u);
    }
}

std::optional<InfobaseUser> findUser(Database& db, const Str& name) {
    ensureUsersTable(db);
    auto st = db.prepare("SELECT name, full_name, uuid FROM _users WHERE name = ?1");
    st->bind(1, toUtf8(name));
    if (!st->step()) return std::nullopt;
    return userFromRow(*st);
}

} // namespace bsl::infobase
