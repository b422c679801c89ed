// System enumerations (НаправлениеПоиска, РежимОкругления, ...): global
// properties whose members are singleton values compared by identity.
#pragma once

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

} // namespace bsl
