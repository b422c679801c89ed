// The session's user as scripts meet it: the session file's "user" is
// ТекущийПользователь, ИмяПользователя and ПолноеИмяПользователя agree with it,
// and its identifier survives runs over a kept file and over a description.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/identity/infobase_users.h"
#include "platform/infobase/description.h"
#include "platform/session/session.h"

namespace bsl::identity {
namespace {

namespace fs = std::filesystem;
using session::Session;
using session::SessionOptions;

const char* kShowUser = "П = ПользователиИнформационнойБазы.ТекущийПользователь();"
                        "Сообщить(П.Имя + \"|\" + П.ПолноеИмя + \"|\" + ИмяПользователя() + \"|\" + "
                        "ПолноеИмяПользователя() + \"|\" + П.УникальныйИдентификатор);";

// What one session's script reported about its user.
std::string userSeen(SessionOptions o) {
    o.processing = EXAMPLE_PROCESSING;
    Session s(std::move(o));
    Interpreter& in = s.interpreter();
    auto m = in.instantiate(in.compile(fromUtf8(kShowUser), U"Тест"));
    in.run(*m);
    std::string last;
    for (const auto& e : s.transcript().events())
        if (e.value("event", "") == "message") last = e["text"].get<std::string>();
    return last;
}

class SessionUser : public ::testing::Test {
protected:
    SessionUser()
        : folder_(fs::path(::testing::TempDir()) / ("session_user_" + std::to_string(getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~SessionUser() override {
        std::error_code ignored; // a leftover temporary folder is harmless
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_F(SessionUser, KeptFileKeepsTheIdentifierBetweenRuns) {
    std::string path = (folder_ / "demo.sqlite").string();
    infobase::createInfobaseFromFile(DEMO_INFOBASE, path);
    auto run = [&](const std::string& user) {
        SessionOptions o;
        o.infobaseFile = path;
        o.userName = user;
        return userSeen(o);
    };
    std::string first = run("Оператор");
    ASSERT_EQ(first.rfind("Оператор|Оператор|Оператор|Оператор|", 0), 0u) << first;
    EXPECT_EQ(run("Оператор"), first);
    auto id = [](const std::string& seen) { return seen.substr(seen.size() - 36); };
    std::string other = run("Бухгалтер");
    ASSERT_EQ(other.rfind("Бухгалтер|", 0), 0u) << other;
    EXPECT_NE(id(other), id(first));
    EXPECT_EQ(id(run("Оператор")), id(first)) << "another user's arrival changes nothing";
}

TEST_F(SessionUser, DescriptionDerivesTheSameIdentifierEveryRun) {
    auto run = [] {
        SessionOptions o;
        o.infobaseDescription = DEMO_INFOBASE;
        o.userName = "Оператор";
        return userSeen(o);
    };
    std::string expected = "Оператор|Оператор|Оператор|Оператор|" +
                           derivedUserId(u("ДемоБаза"), u("Оператор")).text();
    EXPECT_EQ(run(), expected);
    EXPECT_EQ(run(), expected);
}

TEST_F(SessionUser, NoInfobaseNoName) {
    EXPECT_EQ(userSeen(SessionOptions{}), "||||00000000-0000-0000-0000-000000000000");
}

} // namespace
} // namespace bsl::identity
