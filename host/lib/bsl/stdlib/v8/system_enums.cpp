#include "bsl/stdlib/system_enums.h"

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"

#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace bsl {
namespace {

class EnumObject : public Object {
public:
    explicit EnumObject(const ClassInfo& cls) : cls_(cls) {}
    const ClassInfo& classInfo() const override { return cls_; }

private:
    const ClassInfo& cls_;
};

struct BuiltEnum {
    const ClassInfo* valueClass;
    Value enumObject;
};

std::unordered_map<std::string, BuiltEnum>& builtEnums() {
    static std::unordered_map<std::string, BuiltEnum> built;
    return built;
}

const BuiltEnum* findBuiltEnum(const char* ru) {
    auto it = builtEnums().find(ru);
    return it == builtEnums().end() ? nullptr : &it->second;
}

// Built once per program: the values refer to their class descriptions.
const BuiltEnum& buildEnum(const EnumDef& def) {
    static std::deque<ClassInfo> classes;
    auto& built = builtEnums();
    auto it = built.find(def.ru);
    if (it != built.end()) return it->second;
    ClassInfo& valueClass = classes.emplace_back(def.valueTypeRu, def.valueTypeEn);
    ClassInfo& enumClass = classes.emplace_back(def.ru, def.en);
    for (const auto& [ru, en] : def.members) {
        Value member = Value::object(std::make_shared<EnumValue>(valueClass, u(ru), u(en)));
        enumClass.addProperty(PropertyDef{u(ru), u(en), [member](Object&) { return member; }, {}});
    }
    Value enumObject = Value::object(std::make_shared<EnumObject>(enumClass));
    return built.emplace(def.ru, BuiltEnum{&valueClass, enumObject}).first->second;
}

} // namespace

void defineEnum(Interpreter& in, const EnumDef& def) {
    const BuiltEnum& e = buildEnum(def);
    in.globals().addType(e.valueClass->type());
    Value enumObject = e.enumObject;
    in.globals().addProperty(
        GlobalProperty{u(def.ru), u(def.en), [enumObject](Interpreter&) { return enumObject; }});
}

Value enumMember(const char* enumRu, StrView memberRu) {
    const BuiltEnum* e = findBuiltEnum(enumRu);
    if (!e) throw std::logic_error(std::string("system enumeration not defined: ") + enumRu);
    Str name(memberRu);
    return getProperty(e->enumObject.asObject(), foldName(name), name);
}

bool isEnumValue(const Value& v, StrView nameRu) {
    if (!v.isObject()) return false;
    auto* e = dynamic_cast<EnumValue*>(v.asObject().get());
    return e && e->nameRu() == nameRu;
}

void v8::registerSystemEnums(Interpreter& in) {
    defineEnum(in, {"НаправлениеПоиска",
                    "SearchDirection",
                    "НаправлениеПоиска",
                    "SearchDirection",
                    {{"СНачала", "FromBegin"}, {"СКонца", "FromEnd"}}});
    defineEnum(in, {"РежимОкругления",
                    "RoundMode",
                    "РежимОкругления",
                    "RoundMode",
                    {{"Окр15как10", "Round15as10"}, {"Окр15как20", "Round15as20"}}});
    defineEnum(in, {"НаправлениеСортировки",
                    "SortDirection",
                    "НаправлениеСортировки",
                    "SortDirection",
                    {{"Возр", "Asc"}, {"Убыв", "Desc"}}});
}

} // namespace bsl
