// Types, ЗначениеЗаполнено, rounding and Символы of 8.x.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/system_enums.h"

namespace bsl {
namespace {

class CharsObject : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("Символы", "Chars");
        static bool described = [] {
            const std::pair<const char*, const char*> names[] = {{"ПС", "LF"},    {"ВК", "CR"},
                                                                 {"Таб", "Tab"},  {"ВТаб", "VTab"},
                                                                 {"НПП", "NBSp"}, {"ПФ", "FF"}};
            const char32_t codes[] = {U'\n', U'\r', U'\t', 0x0B, 0xA0, 0x0C};
            for (size_t i = 0; i < std::size(names); ++i) {
                Value v = Value::string(Str(1, codes[i]));
                c.addProperty(PropertyDef{
                    u(names[i].first), u(names[i].second), [v](Object&) { return v; }, {}});
            }
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
};

} // namespace

void v8::registerPrimitiveTypes(Interpreter& in) {
    for (const TypeInfo* t : {&types::Undefined, &types::Null, &types::Boolean, &types::Number,
                              &types::String, &types::Date, &types::Type})
        in.globals().addType(*t);
}

void v8::registerCommon(Interpreter& in) {
    defineFunction(in, "ТипЗнч", "TypeOf", 1, 1,
                   [](Interpreter&, Args a) { return Value::type(a[0].type()); });
    defineFunction(in, "Тип", "Type", 1, 1, [](Interpreter& i, Args a) {
        Str name = strArg(a, 0);
        const TypeInfo* t = i.globals().findType(foldName(name));
        if (!t) raise(u("Тип не определен (") + name + U")");
        return Value::type(*t);
    });
    defineFunction(in, "ЗначениеЗаполнено", "ValueIsFilled", 1, 1,
                   [](Interpreter&, Args a) { return Value::boolean(isFilled(a[0])); });
    defineFunction(in, "Окр", "Round", 1, 3, [](Interpreter&, Args a) {
        int64_t digits = given(a, 1) ? intArg(a, 1) : 0;
        if (digits > 1000 || digits < -1000) raise("Недопустимое значение параметра номер '2'");
        RoundMode mode = given(a, 2) && isEnumValue(a[2], U"Окр15как10") ? RoundMode::HalfDown
                                                                         : RoundMode::HalfUp;
        return Value::number(numArg(a, 0).round(static_cast<int>(digits), mode));
    });
    Value chars = Value::object(std::make_shared<CharsObject>());
    in.globals().addProperty(
        GlobalProperty{u("Символы"), u("Chars"), [chars](Interpreter&) { return chars; }});
}

} // namespace bsl
