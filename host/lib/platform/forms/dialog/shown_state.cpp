#include "platform/forms/dialog/shown_state.h"

#include "bsl/stdlib/collections.h"

namespace bsl::forms::dialog {

// The shared storage of lists and tables keeps the state a 7.7 form shows,
// so the dialog and the 7.7 library's members read the same row and cell.

size_t currentRow(const ValueListObject& list) {
    return list.currentRow;
}

void setCurrentRow(ValueListObject& list, size_t row) {
    list.currentRow = row;
}

size_t currentRow(const ValueTableObject& table) {
    return table.currentRow;
}

size_t currentColumn(const ValueTableObject& table) {
    return table.currentColumn;
}

void setCurrentCell(ValueTableObject& table, size_t row, size_t column) {
    table.currentRow = row;
    table.currentColumn = column;
}

} // namespace bsl::forms::dialog
