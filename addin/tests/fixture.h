// One add-in object created through the class factory and initialised with a
// test connection, plus the member object's internal entry for answers.
#pragma once

#include "AddInObj.h"
#include "Nomvex.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

namespace nomvex::test {

// A transport that records what it is asked to send and answers from a script.
struct ScriptedExchange {
    struct Step {
        std::string body;                      // answer body of a completed exchange
        std::optional<std::u16string> failure; // or the failure's message
    };
    static std::deque<Step> steps;
    static std::vector<std::pair<std::u16string, std::string>> posted; // url, body
    static ProxySettings lastProxy;
    static bool followRedirects;
    static std::chrono::milliseconds readTimeout;
    static std::u16string libraryFolder;
    static void reset();
};
std::unique_ptr<Transport> makeScriptedTransport();

class AddIn {
public:
    explicit AddIn(bool withErrorLog = true);
    ~AddIn();
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    Client& operator*() { return *client_; }
    Client* operator->() { return &*client_; }
    Connection& connection() { return connection_; }
    IInitDone* init() { return init_.get(); }
    T_vk_object& member();

    // Hands the member object an answer, as a completed exchange does.
    std::u16string answer(std::string_view body) { return member().acceptAnswer(body); }

private:
    Connection connection_;
    ole::ComPtr<IInitDone> init_;
    std::optional<Client> client_;
};

// Checks that every BSTR and SAFEARRAY made during a test is gone again.
class LeakCheck : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::size_t strings_ = 0;
    std::size_t arrays_ = 0;
};

} // namespace nomvex::test
