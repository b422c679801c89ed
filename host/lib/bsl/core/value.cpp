#include "bsl/core/value.h"

#include "bsl/core/object.h"

namespace bsl {

namespace types {
const TypeInfo Undefined{U"Неопределено", U"Undefined"};
const TypeInfo Null{U"Null", U"Null"};
const TypeInfo Boolean{U"Булево", U"Boolean"};
const TypeInfo Number{U"Число", U"Number"};
const TypeInfo String{U"Строка", U"String"};
const TypeInfo Date{U"Дата", U"Date"};
const TypeInfo Type{U"Тип", U"Type"};
} // namespace types

bool Value::appendInPlace(StrView tail) {
    auto* p = std::get_if<std::shared_ptr<Str>>(&v_);
    if (!p || p->use_count() != 1) return false;
    (*p)->append(tail);
    return true;
}

const TypeInfo& Value::type() const {
    switch (kind()) {
    case Kind::Undefined:
        return types::Undefined;
    case Kind::Null:
        return types::Null;
    case Kind::Boolean:
        return types::Boolean;
    case Kind::Number:
        return types::Number;
    case Kind::String:
        return types::String;
    case Kind::Date:
        return types::Date;
    case Kind::Type:
        return types::Type;
    case Kind::Object:
        return asObject()->classInfo().type();
    }
    return types::Undefined;
}

} // namespace bsl
