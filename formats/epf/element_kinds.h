// Form element kinds and the class identifiers the platform's records open
// them with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace formats::epf {

// A managed element's record class (field, button, decoration, group,
// table) for a logform kind; nothing for a kind the records cannot hold.
std::optional<std::string_view> managedKindClass(std::string_view logformKind);

// An ordinary element's class id (ПолеВвода -> 381ed624-...). The items that
// live inside another element's record (Колонка, Подменю, Разделитель,
// Страница) have none: their record names the kind itself.
std::optional<std::string_view> ordinaryKindClass(std::string_view kind);
// The reverse: the kind for a class id or a kind name written in a record.
std::optional<std::string> ordinaryKindOf(std::string_view written);
bool isInnerOrdinaryKind(std::string_view kind);

// The main panel of an ordinary form.
constexpr std::string_view kPanelClass = "09ccdc77-ea1a-4a6d-ab1c-3435eada2433";

} // namespace formats::epf
