#include "platform/infobase/metadata.h"

#include <string>

namespace bsl::infobase {
namespace {

template <class T> const T* findByName(const std::vector<T>& list, StrView name) {
    for (const T& item : list)
        if (sameName(item.name, name)) return &item;
    return nullptr;
}

void nameColumns(std::vector<Attribute>& attributes, int& next) {
    for (Attribute& a : attributes)
        a.column = "f_" + std::to_string(next++);
}

} // namespace

const Attribute* TabularSection::findAttribute(StrView wanted) const {
    return findByName(attributes, wanted);
}

const Attribute* Catalog::findAttribute(StrView wanted) const {
    return findByName(attributes, wanted);
}

const TabularSection* Catalog::findTabularSection(StrView wanted) const {
    return findByName(tabularSections, wanted);
}

int Enumeration::findValue(StrView wanted) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (sameName(values[i].name, wanted)) return static_cast<int>(i);
    return -1;
}

const Attribute* InformationRegister::findField(StrView wanted) const {
    if (const Attribute* a = findByName(dimensions, wanted)) return a;
    if (const Attribute* a = findByName(resources, wanted)) return a;
    return findByName(attributes, wanted);
}

const Catalog* Configuration::findCatalog(StrView wanted) const {
    return findByName(catalogs, wanted);
}

const InformationRegister* Configuration::findRegister(StrView wanted) const {
    return findByName(registers, wanted);
}

const Enumeration* Configuration::findEnumeration(StrView wanted) const {
    return findByName(enumerations, wanted);
}

const Catalog* Configuration::catalogByTypeCode(uint32_t code) const {
    // catalogs take the codes 1..n, enumerations follow
    if (code == 0 || code > catalogs.size()) return nullptr;
    return &catalogs[code - 1];
}

const Enumeration* Configuration::enumerationByTypeCode(uint32_t code) const {
    if (code <= catalogs.size() || code > catalogs.size() + enumerations.size()) return nullptr;
    return &enumerations[code - catalogs.size() - 1];
}

void Configuration::assignStorage() {
    uint32_t code = 1;
    for (size_t i = 0; i < catalogs.size(); ++i) {
        Catalog& c = catalogs[i];
        c.typeCode = code++;
        c.table = "cat_" + std::to_string(i + 1);
        int next = 1;
        nameColumns(c.attributes, next);
        for (size_t t = 0; t < c.tabularSections.size(); ++t) {
            TabularSection& ts = c.tabularSections[t];
            ts.table = c.table + "_ts_" + std::to_string(t + 1);
            int column = 1;
            nameColumns(ts.attributes, column);
        }
    }
    for (size_t i = 0; i < enumerations.size(); ++i) {
        enumerations[i].typeCode = code++;
        enumerations[i].table = "enum_" + std::to_string(i + 1);
    }
    for (size_t i = 0; i < registers.size(); ++i) {
        InformationRegister& r = registers[i];
        r.table = "reg_" + std::to_string(i + 1);
        int next = 1;
        nameColumns(r.dimensions, next);
        nameColumns(r.resources, next);
        nameColumns(r.attributes, next);
    }
}

} // namespace bsl::infobase
