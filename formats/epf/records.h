// Fixed parts of the platform's records: class identifiers of the lists in
// a processing's descriptor, and the records every file repeats as the
// platform's designer writes them.
#pragma once

#include <string_view>
#include <vector>

#include "brace.h"
#include "build.h"

namespace formats::epf {

constexpr std::string_view kProcessingClass = "c3831ec8-d8d5-4f93-8a22-f9bfae07327f";
constexpr std::string_view kTabularSectionsClass = "2bcef0d1-0981-11d6-b9b8-0050bae0a95d";
constexpr std::string_view kTemplatesClass = "3daea016-69b7-4ed4-9453-127911372fe6";
constexpr std::string_view kFormsClass = "d5b0e5ed-256d-401c-9c36-f630cafd8a62";
constexpr std::string_view kAttributesClass = "ec6bb5e5-b7a8-4d75-bec9-658107a699cf";
constexpr std::string_view kColumnsClass = "5d24a9d1-098e-11d6-b9b8-0050bae0a95d";
constexpr std::string_view kUsePurposeClass = "1708fdaa-cbce-4289-b373-07a5a74bee91";
// The second half of a managed element's id pair.
constexpr std::string_view kManagedElementMarker = "02023637-7868-4a5f-8576-835a76e0c9ba";

// The standard attribute НомерСтроки of a tabular section:
// {1,1,{-3},<class>,{<version>,<n>,<property id>,<value>...}}.
brace::Value lineNumberAttribute(const Build& build);

// The items of a managed form's record between its version and its
// elements, as the platform writes them for a form without settings.
std::vector<brace::Value> managedFormHeader(const Build& build);

} // namespace formats::epf
