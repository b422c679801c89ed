// СписокЗначений and ТаблицаЗначений as 7.7 scripts see them: the storage of
// the shared collections (collections.h) with 7.7's members, positions from
// 1 and the state 7.7 keeps in the object (the current row of a table, the
// row a list or table shows as current on a form). The forms layer reads and
// sets that state through these classes.
#pragma once

#include "bsl/stdlib/collections.h"

namespace bsl::v77 {

// A value that may lie inside another (a catalog item inside its groups):
// СписокЗначений.Принадлежит and the query's `В` ask it. Catalog values of a
// platform layer implement it.
class Hierarchical {
public:
    virtual ~Hierarchical() = default;
    // True when this value is `group` or lies inside it at any depth.
    virtual bool isWithin(const Value& group) const = 0;
};

class ValueList : public ValueListObject {
public:
    static const ClassInfo& cls77();
    const ClassInfo& classInfo() const override { return cls77(); }

    // ТекущаяСтрока of the list on a form is the storage's currentRow.

    // Принадлежит: the value is in the list, or lies inside a value that is.
    bool contains(const Value& v) const;
};

class ValueTable : public ValueTableObject {
public:
    static const ClassInfo& cls77();
    const ClassInfo& classInfo() const override { return cls77(); }
    // The columns of the current row read and written by identifier.
    bool getDynamic(const Str& folded, Value& out) override;
    bool setDynamic(const Str& folded, const Value& value) override;

    // The row that НоваяСтрока, ПолучитьСтроку and ПолучитьСтрокуПоНомеру
    // made current (НомерСтроки): from 1, 0 when none. (ТекущаяСтрока /
    // ТекущаяКолонка of the table on a form are the storage's currentRow and
    // currentColumn.)
    int64_t lineNumber = 0;
    // ВыбратьСтроки/ПолучитьСтроку: the row ПолучитьСтроку gives next, from 1.
    int64_t nextSelected = 0;

    // Row and column numbers from 1, checked; raise the platform's errors.
    size_t rowAt(const Value& number) const;
    size_t columnAt(const Value& numberOrId) const;
};

// The text 7.7 shows for a list item: its presentation, or its value's.
Str itemText(const Interpreter& in, const ValueListItem& item);

} // namespace bsl::v77
