#include "platform/identity/infobase_users.h"

#include <set>

#include "bsl/stdlib/args.h"
#include "platform/infobase/description.h"

namespace bsl::identity {
namespace {

// The namespace of derived user identifiers: ours, so that they collide with
// no one else's name-based identifiers.
const Uuid& derivedNamespace() {
    static const Uuid ns = *Uuid::parse("5b0e3c6a-41d2-4f8e-9a7c-2d61e8b4f035");
    return ns;
}

InfobaseUser userFromRow(infobase::SqlStatement& st) {
    InfobaseUser u;
    u.name = fromUtf8(std::get<std::string>(st.column(0)));
    u.fullName = fromUtf8(std::get<std::string>(st.column(1)));
    u.id = *Uuid::parse(std::get<std::string>(st.column(2)));
    return u;
}

void insertUser(infobase::Database& db, const InfobaseUser& u) {
    auto st = db.prepare("INSERT INTO _users (name, full_name, uuid) VALUES (?1, ?2, ?3)");
    st->bind(1, toUtf8(u.name));
    st->bind(2, toUtf8(u.fullName));
    st->bind(3, u.id.text());
    st->step();
}

// ПользовательИнформационнойБазы: read-only here, since no script of ours
// changes users.
class InfobaseUserObject : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ПользовательИнформационнойБазы", "InfoBaseUser");
        static bool described = [] {
            using U = InfobaseUserObject;
            c.property<U>("Имя", "Name", [](U& o) { return str(o.user.name); })
                .property<U>("ПолноеИмя", "FullName", [](U& o) { return str(o.user.fullName); })
                .property<U>("УникальныйИдентификатор", "UUID",
                             [](U& o) { return UuidObject::make(o.user.id); });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    static Value make(InfobaseUser user) {
        auto o = std::make_shared<InfobaseUserObject>();
        o->user = std::move(user);
        return Value::object(std::move(o));
    }

    InfobaseUser user;
};

class InfobaseUsersManager : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("МенеджерПользователейИнформационнойБазы", "InfoBaseUsersManager");
        static bool described = [] {
            using M = InfobaseUsersManager;
            c.function<M>("ТекущийПользователь", "CurrentUser", 0, 0,
                          [](M& m, Interpreter&, Args) {
                              return InfobaseUserObject::make(m.current);
                          })
                .function<M>("НайтиПоИмени", "FindByName", 1, 1,
                             [](M& m, Interpreter&, Args a) { return m.findByName(strArg(a, 0)); });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    Value findByName(const Str& name) const {
        if (!name.empty() && foldName(name) == foldName(current.name))
            return InfobaseUserObject::make(current);
        if (ib && !name.empty())
            if (auto u = findUser(ib->database(), name)) return InfobaseUserObject::make(*u);
        return Value();
    }

    InfobaseUser current;
    std::shared_ptr<infobase::Infobase> ib;
};

} // namespace

void ensureUsersTable(infobase::Database& db) {
    db.execute("CREATE TABLE IF NOT EXISTS _users "
               "(name TEXT COLLATE BSL PRIMARY KEY, full_name TEXT, uuid TEXT)");
}

void addDescribedUsers(infobase::Database& db, const nlohmann::json& users) {
    ensureUsersTable(db);
    if (users.is_null()) return;
    if (!users.is_array()) throw infobase::DescriptionError("users: a list is expected");
    std::set<Str> seen;
    for (size_t i = 0; i < users.size(); ++i) {
        const auto& j = users[i];
        std::string where = "users[" + std::to_string(i) + "]";
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
            throw infobase::DescriptionError(where + ": \"name\" (text) is expected");
        InfobaseUser u;
        u.name = fromUtf8(j["name"].get<std::string>());
        if (u.name.empty())
            throw infobase::DescriptionError(where + ": a listed user has a name");
        if (!seen.insert(foldName(u.name)).second)
            throw infobase::DescriptionError(where + ": user \"" + toUtf8(u.name) +
                                             "\" is listed twice");
        u.fullName = j.contains("fullName") ? fromUtf8(j["fullName"].get<std::string>()) : u.name;
        if (j.contains("uuid")) {
            auto id = j["uuid"].is_string() ? Uuid::parse(j["uuid"].get<std::string>())
                                            : std::nullopt;
            if (!id)
                throw infobase::DescriptionError(where +
                                                 ": \"uuid\" is not a 36-character identifier");
            u.id = *id;
        } else {
            u.id = Uuid::random();
        }
        insertUser(db, u);
    }
}

std::optional<InfobaseUser> findUser(infobase::Database& db, const Str& name) {
    ensureUsersTable(db);
    auto st = db.prepare("SELECT name, full_name, uuid FROM _users WHERE name = ?1");
    st->bind(1, toUtf8(name));
    if (!st->step()) return std::nullopt;
    return userFromRow(*st);
}

Uuid derivedUserId(const Str& configuration, const Str& user) {
    // User names are matched without regard to case, so the identifier is too.
    return Uuid::fromName(derivedNamespace(), toUtf8(configuration) + "\n" + toUtf8(foldName(user)));
}

InfobaseUser sessionUser(infobase::Infobase* ib, const Str& name, NewUserIdentity identity) {
    if (name.empty()) return {};
    if (ib)
        if (auto listed = findUser(ib->database(), name)) return *listed;
    InfobaseUser u{name, name, {}};
    if (!ib) {
        u.id = derivedUserId({}, name);
    } else if (identity == NewUserIdentity::Derived) {
        u.id = derivedUserId(ib->configuration().name, name);
    } else {
        u.id = Uuid::random();
        insertUser(ib->database(), u);
    }
    return u;
}

void registerInfobaseUsers(Interpreter& in, InfobaseUser current,
                           std::shared_ptr<infobase::Infobase> ib) {
    registerUuid(in);
    auto manager = std::make_shared<InfobaseUsersManager>();
    manager->current = std::move(current);
    manager->ib = std::move(ib);
    Value value = Value::object(manager);
    in.globals().addProperty(GlobalProperty{u("ПользователиИнформационнойБазы"),
                                            u("InfoBaseUsers"),
                                            [value](Interpreter&) { return value; }});
}

} // namespace bsl::identity
