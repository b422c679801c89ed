// The gateway's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct Options {
    int transport_port = 7214;
    int account_port = 7280;
    std::filesystem::path data_file;
    std::filesystem::path certificate;
    std::filesystem::path private_key;
    int tls_min = 0; // OpenSSL protocol version constant, 0 for the default
    int tls_max = 0;
    std::optional<std::filesystem::path> journal_dir;
    bool help = false;
};

// Throws std::invalid_argument with a message naming the bad argument.
Options parse_options(const std::vector<std::string>& args,
                      const std::filesystem::path& default_data_file);

extern const char* const usage;

} // namespace gateway
