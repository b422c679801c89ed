// One add-in object as 1C holds it, with its real HTTP(S) transport, and the
// trust in the gateway's test CA for as long as the session lives.
// Linux: created in process through DllGetClassObject; OpenSSL trusts the CA
// through SSL_CERT_FILE (set by ctest). Windows: the built Nomvex.dll, copied
// next to an OpenSSL pair, registered and created by its ProgID through real
// COM, with the CA in the user's ROOT store.
#pragma once

#include "driver/object.h"
#include "test_host.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace nomvex::test {

class AddInSession {
public:
    // fixture: the gateway fixture folder (it holds ca.der).
    explicit AddInSession(const std::filesystem::path& fixture);
    ~AddInSession();
    AddInSession(const AddInSession&) = delete;
    AddInSession& operator=(const AddInSession&) = delete;

    // False (with a test failure added) when the object could not be made.
    bool ready() const { return client_ != nullptr; }
    Client& operator*() { return *client_; }
    Client* operator->() { return client_.get(); }

private:
    struct System; // what the platform needs around the object
    std::unique_ptr<System> system_;
    Connection connection_;
    std::optional<driver::Object> object_; // Done when it goes
    std::unique_ptr<Client> client_;
};

} // namespace nomvex::test
