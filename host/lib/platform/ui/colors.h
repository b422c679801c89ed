// Цвет, WebЦвета and ВидЦвета: colours a script gives to form elements (the
// status line's red and green).
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "bsl/lang/interpreter.h"

namespace bsl::ui {

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A colour as scripts hold it: an absolute or web colour carries its RGB; the
// automatic colour (Новый Цвет()) carries none.
class ColorObject : public Object {
public:
    enum class Kind { Auto, Absolute, Web, Style };

    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }
    bool sameAs(const Object& other) const override;
    size_t identityHash() const override;

    static Value make(Kind kind, std::optional<Rgb> rgb, Str name = {});

    Kind kind = Kind::Auto;
    std::optional<Rgb> rgb;
    Str name; // of a web or style colour
};

// [r, g, b] for a colour with RGB; null for the automatic colour and for
// Неопределено (no colour set). Any other value is a script error.
nlohmann::json colorToJson(const Value& color);

void registerColors(Interpreter& in);

} // namespace bsl::ui
