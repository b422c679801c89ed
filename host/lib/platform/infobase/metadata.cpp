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

const Attribute* TabularSection::findAttribute(StrView name) const {
    return findByName(attributes, name);
}

const Attribute* Catalog::findAttribute(StrView name) const {
    return findByName(attributes, name);
}

const TabularSection* Catalog::findTabularSection(StrView name) const {
    return findByName(tabularSections, name);
}

int Enumeration::findValue(StrView name) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (sameName(values[i].name, name)) return static_cast<int>(i);
    return -1;
}

const Attribute* InformationRegister::findField(StrView name) const {
    if (const Attribute* a = findByName(dimensions, name)) return a;
    if (const Attribute* a = findByName(resources, name)) return a;
    return findByName(attributes, name);
}

const Catalog* Configuration::findCatalog(StrView name) const {
    return findByName(catalogs, name);
}

const InformationRegister* Configuration::findRegister(StrView name) const {
    return findByName(registers, name);
}

const Enumeration* Configuration::findEnumeration(StrView name) const {
    return findByName(enumerations, name);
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
