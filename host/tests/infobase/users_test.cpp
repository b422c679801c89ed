// The infobase's users: the identifier scripts key per-user secrets to must
// be the same for one user of one infobase in every run, differ between users
// and infobases, and follow the description where it lists users.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "bsl/lang/interpreter.h"
#include "platform/forms/managed/client_server.h"
#include "platform/identity/infobase_users.h"
#include "platform/infobase/description.h"

namespace bsl::identity {
namespace {

namespace fs = std::filesystem;

std::string description(const std::string& configuration, const std::string& users = "") {
    return R"({"configuration": ")" + configuration +
           R"(", "enumerations": [], "catalogs": [], "registers": [])" +
           (users.empty() ? "" : R"(, "users": )" + users) + "}";
}

class UsersFixture : public ::testing::Test {
protected:
    UsersFixture()
        : folder_(fs::path(::testing::TempDir()) /
                  ("users_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~UsersFixture() override {
        std::error_code ignored; // a leftover temporary folder is harmless
        fs::remove_all(folder_, ignored);
    }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // One run of a script as the session's user; `output` is what it reported.
    std::string run(const std::string& source, std::shared_ptr<infobase::Infobase> ib,
                    const std::string& user, NewUserIdentity identity, std::string* error = nullptr,
                    CompileOptions options = {}) {
        std::vector<std::string> lines;
        try {
            Interpreter in;
            registerStandardLibrary(in);
            in.services().provide(messagesTo([&](const Str& t) { lines.push_back(toUtf8(t)); }));
            registerInfobaseUsers(in, sessionUser(ib.get(), fromUtf8(user), identity), ib);
            auto m = in.instantiate(in.compile(fromUtf8(source), U"Тест", options));
            in.run(*m);
        } catch (const ScriptError& e) {
            if (error) {
                *error = toUtf8(e.text());
            } else {
                ADD_FAILURE() << toUtf8(e.text());
            }
        }
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + lines[i];
        return out;
    }

    // The current user's identifier in one run over a file kept between runs.
    std::string keptId(const std::string& path, const std::string& user) {
        return run("Сообщить(ПользователиИнформационнойБазы.ТекущийПользователь()."
                   "УникальныйИдентификатор);",
                   infobase::Infobase::open(path), user, NewUserIdentity::Kept);
    }
    // ... in one run over a file made anew from the description.
    std::string derivedId(const std::string& descriptionText, const std::string& user) {
        std::string path = file("fresh.sqlite");
        fs::remove(path);
        return run("Сообщить(ПользователиИнформационнойБазы.ТекущийПользователь()."
                   "УникальныйИдентификатор);",
                   infobase::createInfobase(descriptionText, path), user,
                   NewUserIdentity::Derived);
    }

    fs::path folder_;
};

struct ValueCase {
    const char* name;
    const char* source;
    const char* expected;
    const char* error = "";
};

const ValueCase kValueCases[] = {
    {"TextIsLowerCaseWithDashes",
     "Сообщить(Строка(Новый УникальныйИдентификатор(\"6BA7B811-9DAD-11D1-80B4-00C04FD430C8\")));",
     "6ba7b811-9dad-11d1-80b4-00c04fd430c8"},
    {"EqualWhenTheBytesAreEqual",
     "А = Новый УникальныйИдентификатор(\"6ba7b811-9dad-11d1-80b4-00c04fd430c8\");"
     "Б = Новый УникальныйИдентификатор(\"6BA7B811-9DAD-11D1-80B4-00C04FD430C8\");"
     "В = Новый УникальныйИдентификатор(\"6ba7b811-9dad-11d1-80b4-00c04fd430c9\");"
     "Сообщить(Строка(А = Б) + \" \" + Строка(А = В) + \" \" + Строка(А <> В));",
     "Да Нет Да"},
    {"KeysAMap",
     "С = Новый Соответствие;"
     "С.Вставить(Новый УникальныйИдентификатор(\"6ba7b811-9dad-11d1-80b4-00c04fd430c8\"), 1);"
     "Сообщить(С[Новый УникальныйИдентификатор(\"6BA7B811-9DAD-11D1-80B4-00C04FD430C8\")]);",
     "1"},
    {"NewOneIsRandomVersion4",
     "А = Строка(Новый УникальныйИдентификатор); Б = Строка(Новый УникальныйИдентификатор);"
     "Сообщить(Строка(СтрДлина(А)) + \" \" + Сред(А, 15, 1) + \" \" + Строка(А = Б));",
     "36 4 Нет"},
    {"ItsType",
     "Сообщить(ТипЗнч(Новый УникальныйИдентификатор) = Тип(\"УникальныйИдентификатор\"));", "Да"},
    {"NilIsEmpty",
     "Сообщить(ЗначениеЗаполнено(Новый УникальныйИдентификатор("
     "\"00000000-0000-0000-0000-000000000000\")));",
     "Нет"},
    {"MalformedTextIsRefused", "А = Новый УникальныйИдентификатор(\"6ba7b811-9dad-11d1-80b4\");", "",
     "Недопустимое значение параметра номер '1'"},
    {"DashesWhereTheyBelong",
     "А = Новый УникальныйИдентификатор(\"6ba7b8119-dad-11d1-80b4-00c04fd430c8\");", "",
     "Недопустимое значение параметра номер '1'"},
};

class UuidValues : public UsersFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(UuidValues, AsScriptsUseThem) {
    const ValueCase& c = GetParam();
    std::string error;
    std::string out = run(c.source, nullptr, "", NewUserIdentity::Kept, &error);
    EXPECT_EQ(out, c.expected);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (!*c.error) {
        EXPECT_EQ(error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Identity, UuidValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(NameBasedIds, AreVersion5OfSha1) {
    // The published example of a name-based identifier in the DNS namespace.
    auto dns = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(Uuid::fromName(dns, "python.org").text(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST_F(UsersFixture, KeptFileGivesANewUserOneIdentifierForGood) {
    std::string path = file("base.sqlite");
    infobase::createInfobase(description("Демо"), path);
    std::string first = keptId(path, "Менеджер");
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(keptId(path, "Менеджер"), first);
    EXPECT_EQ(keptId(path, "менеджер"), first) << "user names are matched without case";
    EXPECT_NE(keptId(path, "Бухгалтер"), first);
    EXPECT_EQ(keptId(path, "Менеджер"), first) << "another user's arrival changes nothing";
}

TEST_F(UsersFixture, FileMadeBeforeUsersExistedGetsThemOnFirstUse) {
    std::string path = file("old.sqlite");
    infobase::createInfobase(description("Демо"), path);
    infobase::Infobase::open(path)->database().execute("DROP TABLE _users");
    std::string first = keptId(path, "Менеджер");
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(keptId(path, "Менеджер"), first);
}

TEST_F(UsersFixture, FreshFileFromADescriptionDerivesTheIdentifier) {
    std::string id = derivedId(description("Демо"), "Менеджер");
    EXPECT_EQ(id, derivedUserId(u("Демо"), u("Менеджер")).text());
    EXPECT_EQ(id[14], '5');
    EXPECT_EQ(derivedId(description("Демо"), "Менеджер"), id) << "the same in every run";
    EXPECT_NE(derivedId(description("Другая"), "Менеджер"), id) << "another configuration";
    EXPECT_NE(derivedId(description("Демо"), "Бухгалтер"), id) << "another user";
}

TEST_F(UsersFixture, ListedUsersAreAsTheDescriptionSays) {
    std::string users = R"([{"name": "Менеджер", "fullName": "Петров Пётр",
                             "uuid": "1C0DE000-0000-4000-8000-000000000001"},
                            {"name": "Бухгалтер"}])";
    const char* show = "П = ПользователиИнформационнойБазы.ТекущийПользователь();"
                       "Сообщить(П.Имя + \"|\" + П.ПолноеИмя + \"|\" + П.УникальныйИдентификатор);";
    for (auto identity : {NewUserIdentity::Derived, NewUserIdentity::Kept}) {
        std::string path = file("listed.sqlite");
        fs::remove(path);
        auto ib = infobase::createInfobase(description("Демо", users), path);
        EXPECT_EQ(run(show, ib, "Менеджер", identity),
                  "Менеджер|Петров Пётр|1c0de000-0000-4000-8000-000000000001");
        // Listed without an identifier: made once, when the file is made.
        std::string accountant = run(show, ib, "Бухгалтер", identity);
        const std::string named = "Бухгалтер|Бухгалтер|";
        EXPECT_EQ(accountant.substr(0, named.size()), named);
        EXPECT_EQ(accountant.size(), named.size() + 36);
        EXPECT_EQ(run(show, infobase::Infobase::open(path), "Бухгалтер", identity), accountant);
    }
}

TEST_F(UsersFixture, NoUserNameIsTheUnspecifiedUser) {
    std::string path = file("base.sqlite");
    auto ib = infobase::createInfobase(description("Демо"), path);
    EXPECT_EQ(run("П = ПользователиИнформационнойБазы.ТекущийПользователь();"
                  "Сообщить(\"[\" + П.Имя + \"|\" + П.ПолноеИмя + \"|\" + "
                  "П.УникальныйИдентификатор + \"]\");",
                  ib, "", NewUserIdentity::Kept),
              "[||00000000-0000-0000-0000-000000000000]");
}

TEST_F(UsersFixture, FindByName) {
    std::string path = file("base.sqlite");
    auto ib = infobase::createInfobase(
        description("Демо", R"([{"name": "Бухгалтер", "fullName": "Сидорова"}])"), path);
    EXPECT_EQ(run("Н = ПользователиИнформационнойБазы.НайтиПоИмени(\"бухгалтер\");"
                  "Сообщить(Н.ПолноеИмя);"
                  "Сообщить(ПользователиИнформационнойБазы.НайтиПоИмени(\"Никто\") = Неопределено);"
                  "Т = ПользователиИнформационнойБазы.НайтиПоИмени(\"Менеджер\");"
                  "Сообщить(Т.УникальныйИдентификатор = "
                  "ПользователиИнформационнойБазы.ТекущийПользователь().УникальныйИдентификатор);",
                  ib, "Менеджер", NewUserIdentity::Kept),
              "Сидорова\nДа\nДа");
}

struct BadUsers {
    const char* name;
    const char* users;
    const char* error;
};

const BadUsers kBadUsers[] = {
    {"NotAList", R"({"name": "А"})", "users: a list is expected"},
    {"NoName", R"([{"fullName": "А"}])", "users[0]: \"name\" (text) is expected"},
    {"EmptyName", R"([{"name": ""}])", "users[0]: a listed user has a name"},
    {"Twice", R"([{"name": "Кассир"}, {"name": "КАССИР"}])", "users[1]: user \"КАССИР\" is listed twice"},
    {"BadUuid", R"([{"name": "А", "uuid": "1c0de000"}])",
     "users[0]: \"uuid\" is not a 36-character identifier"},
};

class RefusedUsers : public UsersFixture, public ::testing::WithParamInterface<BadUsers> {};

TEST_P(RefusedUsers, DescriptionIsRefused) {
    try {
        infobase::createInfobase(description("Демо", GetParam().users), file("bad.sqlite"));
        FAIL() << "accepted";
    } catch (const infobase::DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(Identity, RefusedUsers, ::testing::ValuesIn(kBadUsers),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(UsersFixture, ManagedClientHasNoInfobaseUsers) {
    CompileOptions client = forms::managed::sideOptions(forms::managed::ModuleSide::Client, {});
    std::string error;
    run("П = ПользователиИнформационнойБазы.ТекущийПользователь();", nullptr, "Менеджер",
        NewUserIdentity::Kept, &error, client);
    EXPECT_NE(error.find("ПользователиИнформационнойБазы"), std::string::npos) << error;
    // The identifier itself is known on both sides.
    EXPECT_EQ(run("Сообщить(Строка(Новый УникальныйИдентификатор("
                  "\"00000000-0000-0000-0000-000000000001\")));",
                  nullptr, "Менеджер", NewUserIdentity::Kept, nullptr, client),
              "00000000-0000-0000-0000-000000000001");
}

} // namespace
} // namespace bsl::identity
