#include "platform/http/trust_store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bsl::http {
namespace {

std::string readFile(const std::filesystem::path& file, const char* what) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw std::runtime_error(std::string(what) + " " + file.string() + " does not exist");
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof())
        throw std::runtime_error(std::string(what) + " " + file.string() + " cannot be read");
    return text;
}

} // namespace

TrustStore::TrustStore(std::filesystem::path folder, std::filesystem::path systemBundle)
    : bundle_(std::move(folder) / "trusted-ca.pem"),
      system_(readFile(systemBundle, "the system's CA bundle")) {
    write();
}

void TrustStore::addCaFile(const std::filesystem::path& file) {
    std::string text = readFile(file, "the trusted CA file");
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        throw std::runtime_error("the trusted CA file " + file.string() +
                                 " holds no PEM certificate");
    extras_.push_back(file);
    extraTexts_.push_back(std::move(text));
    write();
}

void TrustStore::write() const {
    // Written to a new file and renamed, so a reader never sees half a bundle.
    const std::filesystem::path partial = bundle_.string() + ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // Each file ends its last line, so the next one's BEGIN starts a line.
        auto put = [&out](const std::string& text) {
            out << text;
            if (!text.empty() && text.back() != '\n') out << '\n';
        };
        put(system_);
        for (const std::string& text : extraTexts_)
            put(text);
        if (!out.flush())
            throw std::runtime_error("the trusted CA bundle " + partial.string() +
                                     " cannot be written");
    }
    std::error_code ec;
    std::filesystem::rename(partial, bundle_, ec);
    if (ec)
        throw std::runtime_error("the trusted CA bundle " + bundle_.string() +
                                 " cannot be written: " + ec.message());
}

ProcessTrustScope::ProcessTrustScope(const TrustStore& store) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) previous_ = old;
    setenv("SSL_CERT_FILE", store.bundle().c_str(), 1);
}

ProcessTrustScope::~ProcessTrustScope() {
    if (previous_)
        setenv("SSL_CERT_FILE", previous_->c_str(), 1);
    else
        unsetenv("SSL_CERT_FILE");
}

} // namespace bsl::http
