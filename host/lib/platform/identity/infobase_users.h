// The infobase's users as scripts see them: ПользователиИнформационнойБазы
// with ТекущийПользователь() and НайтиПоИмени(), the user object with its
// name, full name and identifier, and which user a session runs as. The
// identifier is what a script keys per-user secrets to, so one user of one
// infobase keeps it from run to run: the infobase file holds its users
// (infobase/users.h).
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/identity/uuid.h"
#include "platform/infobase/infobase.h"
#include "platform/infobase/users.h"

namespace bsl::identity {

using infobase::InfobaseUser;

// How a user the file does not list gets an identifier.
enum class NewUserIdentity {
    // Made at random and kept in the file: the file lives on between runs.
    Kept,
    // Derived from the configuration's name and the user's name and not
    // kept: the file is made anew from its description every run.
    Derived,
};

// The identifier a derived user gets (also for a session without an
// infobase, with an empty configuration name).
Uuid derivedUserId(const Str& configuration, const Str& user);

// The session's user. An empty name is the user of an infobase without
// authentication: empty name and full name, the nil identifier.
InfobaseUser sessionUser(infobase::Infobase* ib, const Str& name, NewUserIdentity identity);

// ПользователиИнформационнойБазы for a session run by `current`; with an
// infobase, НайтиПоИмени also finds the users its file lists.
void registerInfobaseUsers(Interpreter& in, InfobaseUser current,
                           std::shared_ptr<infobase::Infobase> ib);

} // namespace bsl::identity
