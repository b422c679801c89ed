// The infobase's users as its file keeps them (table _users, docs/infobase.md):
// the storage only; the script objects that show them are identity/'s.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "bsl/core/text.h"
#include "platform/identity/uuid.h"
#include "platform/infobase/database.h"

namespace bsl::infobase {

struct InfobaseUser {
    Str name;
    Str fullName;
    identity::Uuid id;
};

// Makes the users' table when the file has none yet (files made before it).
void ensureUsersTable(Database& db);
// A description's "users" list into the file; throws DescriptionError on a
// malformed entry or a repeated name.
void addDescribedUsers(Database& db, const nlohmann::json& users);
// Names are compared without regard to case.
std::optional<InfobaseUser> findUser(Database& db, const Str& name);
void addUser(Database& db, const InfobaseUser& user);

} // namespace bsl::infobase
