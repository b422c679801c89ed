// УникальныйИдентификатор: the script value of an identifier (uuid.h).
#pragma once

#include <optional>

#include "bsl/lang/interpreter.h"
#include "platform/identity/uuid.h"

namespace bsl::identity {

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
