// Name-based identifiers (RFC 4122 version 5: SHA-1 of a namespace and a
// name), so that the same sources always give the same file.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// Lower-case 8-4-4-4-12 text.
std::string nameUuid(std::string_view namespaceUuid, std::string_view name);

// The namespace of the identifiers this project makes itself: the name-based
// identifier of "urn:nomvex:onec" in the URL namespace.
std::string projectNamespace();

constexpr std::string_view kZeroUuid = "00000000-0000-0000-0000-000000000000";

bool isUuid(std::string_view text);

} // namespace formats
