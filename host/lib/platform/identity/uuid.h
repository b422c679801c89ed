// УникальныйИдентификатор: a 128-bit identifier that scripts hold as a value
// (the infobase user's, a catalog item's). Its text is the usual 36
// characters in lower case, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bsl/lang/interpreter.h"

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

class UuidObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    // Identifiers are values: equal bytes, equal identifiers.
    bool sameAs(const Object& other) const override;
    size_t identityHash() const override;
    Str presentation() const override;
    // The nil identifier is the empty value of the type.
    bool isFilled() const override { return !id.isNil(); }

    static Value make(const Uuid& id);

    Uuid id;
};

// The identifier a script value holds, if it is one.
std::optional<Uuid> uuidOf(const Value& v);

// The type for Тип() and Новый УникальныйИдентификатор([Строка]).
void registerUuid(Interpreter& in);

} // namespace bsl::identity
