#include "test_certificates.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace nomvex::http::test {

TestCertificates::TestCertificates()
    : folder_(std::filesystem::temp_directory_path() /
              ("nomvex-http-certs-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    std::filesystem::create_directories(folder_);
    for (const char* ca : {"ca", "otherca"})
        run(std::string("openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -keyout ") + ca +
            ".key -out " + ca + ".pem -subj '/CN=Nomvex test " + ca + "'");
    issue("good", "ca", "DNS:localhost,IP:127.0.0.1");
    issue("wrongname", "ca", "DNS:gate.invalid");
    issue("untrusted", "otherca", "DNS:localhost,IP:127.0.0.1");
    // An address written where only names belong.
    issue("ipasdns", "ca", "DNS:127.0.0.1");
    issue("ipascn", "ca", "", "127.0.0.1");
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TestCertificates::run(const std::string& command) const {
    std::string line = "cd '" + folder_.string() + "' && " + command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void TestCertificates::issue(const std::string& name, const std::string& ca,
                             const std::string& altNames, const std::string& commonName) const {
    std::ofstream extensions(folder_ / (name + ".ext"));
    extensions << "basicConstraints=CA:FALSE\n";
    if (!altNames.empty()) extensions << "subjectAltName=" << altNames << "\n";
    extensions.close();
    run("openssl req -newkey rsa:2048 -nodes -sha256 -keyout " + name + ".key -out " + name +
        ".csr -subj '/CN=" + (commonName.empty() ? name : commonName) + "'");
    run("openssl x509 -req -sha256 -days 2 -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
        ".key -CAcreateserial -extfile " + name + ".ext -out " + name + ".pem");
}

} // namespace nomvex::http::test
