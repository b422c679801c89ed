// One add-in object created through a class factory whose transports are
// scripted, initialised with a test connection; answers and the request
// document reach the test through `Пост`, as they reach a script.
#pragma once

#include "AddInObj.h"
#include "Nomvex.h"
#include "driver/object.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

namespace nomvex::test {

// Transports that record what they are told and asked to send, and answer
// from a script. Each keeps only what it was told itself, as the real one
// does, so a test sees what reached the transport that made each post.
struct ScriptedExchange {
    struct Step {
        std::string body;                      // answer body of a completed exchange
        std::optional<std::u16string> failure; // or the failure's message
    };
    // What one transport has been told so far; nothing where it was never told.
    struct Settings {
        std::optional<ProxySettings> proxy;
        std::optional<bool> followRedirects;
        std::optional<std::u16string> libraryFolder;
    };
    struct Sent {
        std::u16string url;
        std::string body;
        std::size_t transport; // which one posted: its place in `transports`
        Settings settings;     // what it held then
    };
    static std::deque<Step> steps;
    static std::deque<Settings> transports; // one per transport made, in order
    static std::vector<Sent> posted;
    // The transport made last: the one a live object posts through.
    static const Settings& latest() { return transports.back(); }
    static void reset();
};
std::unique_ptr<Transport> makeScriptedTransport();

// The add-in's class factory with scripted transports.
ClassFactory& scriptedClassFactory();

class AddIn {
public:
    explicit AddIn(bool withErrorLog = true);
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    Client& operator*() { return *client_; }
    Client* operator->() { return &*client_; }
    Connection& connection() { return connection_; }
    IInitDone* init() { return &object_->initDone(); }

    // A new request posted with `Пост` and answered with body: returns
    // `Пост`'s result ("1" or the parser's message).
    std::u16string answer(std::string_view body);

    // The bytes `Пост` sends for the open request document, read through a
    // post that fails before its exchange completes, so the document and the
    // answer stay as they were.
    std::string request();

private:
    Connection connection_;
    std::optional<driver::Object> object_; // Done when it goes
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
