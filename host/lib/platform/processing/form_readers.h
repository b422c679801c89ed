// The layouts of forms: the designer's managed form description
// (Forms/<F>/Ext/Form.xml) and our description of an ordinary form
// (Forms/<F>/Ext/OrdinaryForm.xml, docs/processing.md). Each fills the
// layout part of `form`: title, events, elements, attributes, commands.
#pragma once

#include "platform/processing/processing.h"

namespace bsl::processing {

// `owner` is the processing read so far (its attributes and tabular
// sections), against which data paths are checked. `formatVersion` is the
// processing's: a form file of another version is refused, as the designer
// loads files of one version only.
void readManagedLayout(const std::filesystem::path& file, const Processing& owner,
                       const std::string& formatVersion, Form& form);

void readOrdinaryLayout(const std::filesystem::path& file, const Processing& owner, Form& form);

// The namespace of our ordinary form description.
inline constexpr std::string_view kOrdinaryFormNs = "urn:nomvex:ordinary-form";

} // namespace bsl::processing
