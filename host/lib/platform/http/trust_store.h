// The certification authorities a session trusts, standing in for the
// operating system's certificate store: the system's authorities plus the
// extra CA files the session names. HTTPСоединение verifies servers against
// it, and so does the add-in loaded into the session, whose OpenSSL takes its
// default verify paths (SSL_CERT_FILE) from the process environment; hence one
// combined PEM bundle that both read.
//
// For the session runner:
//   auto store = std::make_shared<bsl::http::TrustStore>(sessionFolder);
//   for (path : session's trusted CA files) store->addCaFile(path);
//   bsl::http::registerHttp(in, store);            // HTTPСоединение uses it
//   bsl::http::ProcessTrustScope trust(*store);    // the add-in uses it
//   ... run the session ...                        // the scope restores SSL_CERT_FILE
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bsl::http {

class TrustStore {
public:
    static constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

    // Writes the bundle (the system's authorities alone, to begin with) as
    // `folder`/trusted-ca.pem; `folder` must exist. Throws std::runtime_error
    // naming the file when the system bundle cannot be read or the bundle
    // cannot be written.
    explicit TrustStore(std::filesystem::path folder,
                        std::filesystem::path systemBundle = kSystemBundle);

    // Trusts the authorities in a PEM file too. Throws std::runtime_error
    // naming the file when it is missing, unreadable or holds no certificate.
    void addCaFile(const std::filesystem::path& file);

    // The combined PEM bundle.
    const std::filesystem::path& bundle() const { return bundle_; }
    const std::vector<std::filesystem::path>& extraFiles() const { return extras_; }

private:
    void write() const;

    std::filesystem::path bundle_;
    std::string system_;
    std::vector<std::filesystem::path> extras_;
    std::vector<std::string> extraTexts_;
};

// SSL_CERT_FILE names the store's bundle while the scope lives; the value it
// had before (or its absence) comes back at the end. One scope at a time per
// process: the environment is the process's.
class ProcessTrustScope {
public:
    explicit ProcessTrustScope(const TrustStore& store);
    ~ProcessTrustScope();
    ProcessTrustScope(const ProcessTrustScope&) = delete;
    ProcessTrustScope& operator=(const ProcessTrustScope&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace bsl::http
