// Value formats of the gateway's documents.
#pragma once

#include <string_view>

namespace gateway {

bool is_date(std::string_view text);     // YYYY-MM-DD
bool is_datetime(std::string_view text); // YYYY-MM-DD hh:mm:ss
bool is_flag(std::string_view text);     // "0" or "1"

// Message parts a text takes: 160 (153 per part when split) characters of
// plain Latin text, 70 (67) otherwise. Counts Unicode characters of UTF-8.
int message_parts(std::string_view utf8_text);

} // namespace gateway
