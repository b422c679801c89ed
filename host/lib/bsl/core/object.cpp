#include "bsl/core/object.h"

namespace bsl {

ClassInfo::ClassInfo(std::string_view nameRu, std::string_view nameEn)
    : type_{u(nameRu), u(nameEn)} {}

ClassInfo& ClassInfo::addProperty(PropertyDef def) {
    def.generations = memberGenerations(type_.nameRu, def.nameRu, def.nameEn);
    int index = static_cast<int>(properties_.size());
    propertyIndex_.emplace(foldName(def.nameRu), index);
    if (!def.nameEn.empty()) propertyIndex_.emplace(foldName(def.nameEn), index);
    properties_.push_back(std::move(def));
    return *this;
}

ClassInfo& ClassInfo::addMethod(MethodDef def) {
    def.generations = memberGenerations(type_.nameRu, def.nameRu, def.nameEn);
    def.mostArgsBy = memberArgCounts(type_.nameRu, def.nameRu, def.nameEn);
    int index = static_cast<int>(methods_.size());
    methodIndex_.emplace(foldName(def.nameRu), index);
    if (!def.nameEn.empty()) methodIndex_.emplace(foldName(def.nameEn), index);
    methods_.push_back(std::move(def));
    return *this;
}

int ClassInfo::findProperty(const Str& folded) const {
    auto it = propertyIndex_.find(folded);
    return it == propertyIndex_.end() ? -1 : it->second;
}

int ClassInfo::findMethod(const Str& folded) const {
    auto it = methodIndex_.find(folded);
    return it == methodIndex_.end() ? -1 : it->second;
}

int ClassInfo::findProperty(const Str& folded, Generation g) const {
    int i = findProperty(folded);
    return i >= 0 && propertyAt(i).generations.has(g) ? i : -1;
}

int ClassInfo::findMethod(const Str& folded, Generation g) const {
    int i = findMethod(folded);
    return i >= 0 && methodAt(i).generations.has(g) ? i : -1;
}

bool Object::getDynamic(const Str&, Value&) {
    return false;
}
bool Object::setDynamic(const Str&, const Value&) {
    return false;
}

Value Object::getIndexed(const Value&) {
    raise("Получение элемента по индексу для значения не используется");
}

void Object::setIndexed(const Value&, const Value&) {
    raise("Установка значения элемента по индексу для значения не используется");
}

std::unique_ptr<Iterator> Object::iterate() {
    raise("Итератор для значения не определен");
}

size_t Object::identityHash() const {
    return std::hash<const void*>()(this);
}

const MethodDef* Object::findDynamicMethod(const Str&) {
    return nullptr;
}

bool Object::getDynamicAsWritten(const Str& folded, const Str&, Value& out) {
    return getDynamic(folded, out);
}
bool Object::setDynamicAsWritten(const Str& folded, const Str&, const Value& value) {
    return setDynamic(folded, value);
}
const MethodDef* Object::findDynamicMethodAsWritten(const Str& folded, const Str&) {
    return findDynamicMethod(folded);
}

Str Object::presentation() const {
    return classInfo().type().nameRu;
}

Value getProperty(const ObjectRef& obj, const Str& folded, const Str& shownName) {
    int i = obj->classInfo().findProperty(folded);
    if (i >= 0) return obj->classInfo().propertyAt(i).get(*obj);
    Value out;
    if (obj->getDynamicAsWritten(folded, shownName, out)) return out;
    raise(u("Поле объекта не обнаружено (") + shownName + U")");
}

void setProperty(const ObjectRef& obj, const Str& folded, const Str& shownName, const Value& v) {
    int i = obj->classInfo().findProperty(folded);
    if (i >= 0) {
        const PropertyDef& p = obj->classInfo().propertyAt(i);
        if (!p.set) raise(u("Поле объекта недоступно для записи (") + shownName + U")");
        p.set(*obj, v);
        return;
    }
    if (obj->setDynamicAsWritten(folded, shownName, v)) return;
    raise(u("Поле объекта не обнаружено (") + shownName + U")");
}

} // namespace bsl
