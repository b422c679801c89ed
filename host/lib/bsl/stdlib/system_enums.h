// System enumerations (НаправлениеПоиска, РежимОкругления, ...): global
// properties whose members are singleton values compared by identity.
#pragma once

#include <utility>
#include <vector>

#include "bsl/core/object.h"

namespace bsl {

class EnumValue : public Object {
public:
    EnumValue(const ClassInfo& cls, Str nameRu, Str nameEn)
        : cls_(cls), nameRu_(std::move(nameRu)), nameEn_(std::move(nameEn)) {}
    const ClassInfo& classInfo() const override { return cls_; }
    Str presentation() const override { return nameRu_; }
    const Str& nameRu() const { return nameRu_; }
    const Str& nameEn() const { return nameEn_; }

private:
    const ClassInfo& cls_;
    Str nameRu_, nameEn_;
};

// True when v is the member of a system enumeration with this Russian name.
bool isEnumValue(const Value& v, StrView nameRu);

// A system enumeration: the global property `ru`/`en` whose members, named in
// both languages, are values of the type `valueTypeRu`/`valueTypeEn`.
struct EnumDef {
    const char* ru;
    const char* en;
    const char* valueTypeRu;
    const char* valueTypeEn;
    std::vector<std::pair<const char*, const char*>> members;
};

// Registers the enumeration with the interpreter (platform layers add their
// own this way). The members are made once per program.
void defineEnum(Interpreter& in, const EnumDef& def);
// The member of an enumeration defined before, by Russian names.
Value enumMember(const char* enumRu, StrView memberRu);

} // namespace bsl
