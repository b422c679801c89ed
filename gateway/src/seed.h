// Reads the accounts the gateway starts with from its data file.
#pragma once

#include "model.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace gateway {

// Throws std::runtime_error naming the file and the element at fault.
std::vector<Account> load_seed(const std::filesystem::path& file);
std::vector<Account> parse_seed(std::string_view bytes, std::string_view origin);

} // namespace gateway
