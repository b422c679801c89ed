// A 128-bit identifier (the infobase user's, a catalog item's) as a plain
// value, below every script object: the infobase's storage keeps it and
// УникальныйИдентификатор (uuid_object.h) shows it to scripts. Its text is the
// usual 36 characters in lower case, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bsl::identity {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    bool operator==(const Uuid&) const = default;
    bool isNil() const;
    std::string text() const;

    // The 36-character form, either case; nothing for any other text.
    static std::optional<Uuid> parse(std::string_view text);
    // A random (version 4) identifier, as the platform makes for a new user.
    static Uuid random();
    // A name-based (version 5, SHA-1) identifier: the same name in the same
    // namespace always gives the same identifier.
    static Uuid fromName(const Uuid& nameSpace, std::string_view name);
};

} // namespace bsl::identity
