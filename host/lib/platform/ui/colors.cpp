#include "platform/ui/colors.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/system_enums.h"

namespace bsl::ui {
namespace {

struct NamedColor {
    const char* ru;
    const char* en;
    Rgb rgb;
};

// The web colours scripts use; RGB as the web defines them.
const NamedColor kWebColors[] = {
    {"Белый", "White", {255, 255, 255}},
    {"Черный", "Black", {0, 0, 0}},
    {"Красный", "Red", {255, 0, 0}},
    {"Зеленый", "Green", {0, 128, 0}},
    {"Синий", "Blue", {0, 0, 255}},
    {"Желтый", "Yellow", {255, 255, 0}},
    {"Серый", "Gray", {128, 128, 128}},
    {"Оранжевый", "Orange", {255, 165, 0}},
    {"ТемноКрасный", "DarkRed", {139, 0, 0}},
    {"ТемноЗеленый", "DarkGreen", {0, 100, 0}},
    {"ТемноСиний", "DarkBlue", {0, 0, 139}},
    {"Серебряный", "Silver", {192, 192, 192}},
    {"Коричневый", "Brown", {165, 42, 42}},
    {"Розовый", "Pink", {255, 192, 203}},
    {"Золотой", "Gold", {255, 215, 0}},
    {"ТемноСерый", "DarkGray", {169, 169, 169}},
    {"СветлоСерый", "LightGray", {211, 211, 211}},
};

const char* kColorKindEnum = "ВидЦвета";

Value kindValue(ColorObject::Kind k) {
    switch (k) {
    case ColorObject::Kind::Absolute:
        return enumMember(kColorKindEnum, U"Абсолютный");
    case ColorObject::Kind::Web:
        return enumMember(kColorKindEnum, U"WebЦвет");
    case ColorObject::Kind::Style:
        return enumMember(kColorKindEnum, U"ЭлементСтиля");
    case ColorObject::Kind::Auto:
        break;
    }
    return enumMember(kColorKindEnum, U"АвтоЦвет");
}

// A component of Новый Цвет(...): a number 0 to 255.
int component(Args a, size_t i) {
    int64_t v = intArg(a, i);
    if (v < 0 || v > 255)
        raise("Недопустимое значение параметра номер '" + std::to_string(i + 1) + "'");
    return static_cast<int>(v);
}

class WebColorsObject : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("WebЦвета", "WebColors");
        static bool described = [] {
            for (const NamedColor& n : kWebColors) {
                Value color = ColorObject::make(ColorObject::Kind::Web, n.rgb, u(n.ru));
                c.addProperty(
                    PropertyDef{u(n.ru), u(n.en), [color](Object&) { return color; }, {}});
            }
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
};

} // namespace

const ClassInfo& ColorObject::cls() {
    static ClassInfo c("Цвет", "Color");
    static bool described = [] {
        using C = ColorObject;
        auto part = [](int Rgb::*field) {
            return [field](C& o) { return Value::number(o.rgb ? (*o.rgb).*field : -1); };
        };
        c.property<C>("Красный", "R", part(&Rgb::red))
            .property<C>("Зеленый", "G", part(&Rgb::green))
            .property<C>("Синий", "B", part(&Rgb::blue))
            .property<C>("Вид", "Type", [](C& o) { return kindValue(o.kind); });
        return true;
    }();
    (void)described;
    return c;
}

// Colours are values: two colours of the same kind and RGB are equal.
bool ColorObject::sameAs(const Object& other) const {
    auto* o = dynamic_cast<const ColorObject*>(&other);
    return o && o->kind == kind && o->rgb == rgb && o->name == name;
}

size_t ColorObject::identityHash() const {
    if (!rgb) return static_cast<size_t>(kind);
    return static_cast<size_t>(rgb->red * 65536 + rgb->green * 256 + rgb->blue);
}

Value ColorObject::make(Kind kind, std::optional<Rgb> rgb, Str name) {
    auto c = std::make_shared<ColorObject>();
    c->kind = kind;
    c->rgb = rgb;
    c->name = std::move(name);
    return Value::object(std::move(c));
}

nlohmann::json colorToJson(const Value& color) {
    if (color.isUndefined()) return nullptr;
    auto* c = color.isObject() ? dynamic_cast<ColorObject*>(color.asObject().get()) : nullptr;
    if (!c) raise("Неверный тип значения цвета");
    if (!c->rgb) return nullptr;
    return nlohmann::json::array({c->rgb->red, c->rgb->green, c->rgb->blue});
}

void registerColors(Interpreter& in) {
    defineEnum(in, {kColorKindEnum,
                    "ColorType",
                    kColorKindEnum,
                    "ColorType",
                    {{"Абсолютный", "Absolute"},
                     {"АвтоЦвет", "AutoColor"},
                     {"WebЦвет", "WebColor"},
                     {"WindowsЦвет", "WindowsColor"},
                     {"ЭлементСтиля", "StyleItem"}}});
    in.globals().addType(ColorObject::cls().type(), [](Interpreter&, Args a) {
        if (a.empty()) return ColorObject::make(ColorObject::Kind::Auto, std::nullopt);
        if (a.size() > 3) raise("Слишком много фактических параметров");
        if (a.size() < 3) raise("Недостаточно фактических параметров");
        return ColorObject::make(ColorObject::Kind::Absolute,
                                 Rgb{component(a, 0), component(a, 1), component(a, 2)});
    });
    Value web = Value::object(std::make_shared<WebColorsObject>());
    in.globals().addProperty(
        GlobalProperty{u("WebЦвета"), u("WebColors"), [web](Interpreter&) { return web; }});
}

} // namespace bsl::ui
