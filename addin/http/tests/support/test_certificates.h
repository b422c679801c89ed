// A test CA and server certificates made with the openssl command in a
// temporary folder, removed again with the object.
#pragma once

#include <filesystem>
#include <string>

namespace nomvex::http::test {

class TestCertificates {
public:
    // good: localhost and 127.0.0.1 from the test CA; wrongname: gate.invalid
    // from the test CA; untrusted: localhost from a CA nobody trusts.
    TestCertificates();
    ~TestCertificates();
    std::string caFile() const { return file("ca.pem"); }
    std::string file(const std::string& name) const { return (folder_ / name).string(); }

private:
    void run(const std::string& command) const;
    // altNames empty: no subjectAltName; commonName empty: the name.
    void issue(const std::string& name, const std::string& ca, const std::string& altNames,
               const std::string& commonName = "") const;
    std::filesystem::path folder_;
};

} // namespace nomvex::http::test
