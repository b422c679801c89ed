// An OpenSSL configuration planted where OpenSSL would look for one, naming
// planted_provider.dll as a provider to load and activate: what another
// user of a terminal server could do. Removed again, with the folders it
// had to create, when the object goes.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nomvex::test {

// Where a crypto library would look for its configuration: its OPENSSLDIR
// as OpenSSL_version(OPENSSL_DIR) reports it ("OPENSSLDIR: \"...\"").
inline std::filesystem::path configurationFolder(HMODULE crypto) {
    using VersionText = const char* (*)(int);
    auto version = reinterpret_cast<VersionText>(
        reinterpret_cast<void (*)()>(GetProcAddress(crypto, "OpenSSL_version")));
    if (!version) throw std::runtime_error("the crypto library has no OpenSSL_version");
    constexpr int opensslDir = 4;
    std::string text = version(opensslDir);
    auto first = text.find('"');
    auto last = text.rfind('"');
    if (first == std::string::npos || last <= first)
        throw std::runtime_error("OPENSSLDIR not understood: " + text);
    return std::filesystem::path(text.substr(first + 1, last - first - 1));
}

class PlantedConfiguration {
public:
    // Writes openssl.cnf into each folder and names the first one with
    // OPENSSL_CONF. plantedDll is planted_provider.dll.
    PlantedConfiguration(const std::filesystem::path& plantedDll,
                         const std::vector<std::filesystem::path>& folders) {
        wchar_t temp[MAX_PATH];
        if (!GetTempPathW(MAX_PATH, temp)) throw std::runtime_error("no temporary folder");
        marker_ = std::filesystem::path(temp) /
                  ("nomvex-planted-" + std::to_string(GetCurrentProcessId()) + ".ran");
        std::filesystem::remove(marker_);
        setVariable("NOMVEX_PLANTED_MARKER", marker_.string());
        // OpenSSL takes a backslash in a value for an escape: forward slashes.
        const std::string module = plantedDll.generic_string();
        for (const auto& folder : folders) {
            createFolders(folder);
            auto file = folder / "openssl.cnf";
            std::ofstream out(file);
            out << "openssl_conf = planted_init\n"
                   "[planted_init]\nproviders = planted_providers\n"
                   "[planted_providers]\nplanted = planted_provider\n"
                   "[planted_provider]\nmodule = "
                << module << "\nactivate = 1\n";
            if (!out) throw std::runtime_error("cannot write " + file.string());
            files_.push_back(file);
        }
        setVariable("OPENSSL_CONF", files_.front().string());
    }
    ~PlantedConfiguration() {
        std::error_code ignored;
        for (const auto& file : files_)
            std::filesystem::remove(file, ignored);
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder)
            std::filesystem::remove(*folder, ignored);
        std::filesystem::remove(marker_, ignored);
        setVariable("OPENSSL_CONF", "");
        setVariable("NOMVEX_PLANTED_MARKER", "");
    }
    PlantedConfiguration(const PlantedConfiguration&) = delete;
    PlantedConfiguration& operator=(const PlantedConfiguration&) = delete;

    // Whether the planted DLL has been loaded into this process.
    bool providerRan() const { return std::filesystem::exists(marker_); }
    const std::filesystem::path& file() const { return files_.front(); }

private:
    // Through the C runtime, which updates the process environment too:
    // OpenSSL reads it either way.
    static void setVariable(const std::string& name, const std::string& value) {
        if (_putenv((name + "=" + value).c_str()) != 0)
            throw std::runtime_error("cannot set " + name);
    }
    void createFolders(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> missing;
        for (auto at = folder; !at.empty() && !std::filesystem::exists(at); at = at.parent_path())
            missing.push_back(at);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::filesystem::create_directory(*it);
            created_.push_back(*it);
        }
    }

    std::filesystem::path marker_;
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> created_;
};

} // namespace nomvex::test
