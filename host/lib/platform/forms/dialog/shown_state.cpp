#include "platform/forms/dialog/shown_state.h"

#include "bsl/stdlib/v77/collections77.h"

namespace bsl::forms::dialog {

// The dialect's own lists and tables keep the state; a collection of
// another kind (made in code by a test or a host) shows no current row.
namespace {

size_t fromState(int64_t n) {
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

size_t currentRow(const ValueListObject& list) {
    auto* l = dynamic_cast<const v77::ValueList*>(&list);
    return l ? fromState(l->currentRow) : 0;
}

void setCurrentRow(ValueListObject& list, size_t row) {
    if (auto* l = dynamic_cast<v77::ValueList*>(&list)) l->currentRow = static_cast<int64_t>(row);
}

size_t currentRow(const ValueTableObject& table) {
    auto* t = dynamic_cast<const v77::ValueTable*>(&table);
    return t ? fromState(t->formRow) : 0;
}

size_t currentColumn(const ValueTableObject& table) {
    auto* t = dynamic_cast<const v77::ValueTable*>(&table);
    return t ? fromState(t->formColumn) : 0;
}

void setCurrentCell(ValueTableObject& table, size_t row, size_t column) {
    if (auto* t = dynamic_cast<v77::ValueTable*>(&table)) {
        t->formRow = static_cast<int64_t>(row);
        t->formColumn = static_cast<int64_t>(column);
    }
}

} // namespace bsl::forms::dialog
