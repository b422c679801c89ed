// Where a collection shown on a 7.7 dialog keeps the row the person made
// current (and a table its column): in the collection itself, where the
// collection's own ТекущаяСтрока/ТекущаяКолонка read it. From 1; 0 is none.
#pragma once

#include <cstddef>

namespace bsl {
class ValueListObject;
class ValueTableObject;
} // namespace bsl

namespace bsl::forms::dialog {

size_t currentRow(const ValueListObject& list);
void setCurrentRow(ValueListObject& list, size_t row);
size_t currentRow(const ValueTableObject& table);
size_t currentColumn(const ValueTableObject& table);
void setCurrentCell(ValueTableObject& table, size_t row, size_t column);

} // namespace bsl::forms::dialog
