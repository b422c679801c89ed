// A processing's file (.epf) from its model: the container's entries, their
// records in the shapes of the chosen build, and the bytes.
#pragma once

#include <string>
#include <vector>

#include "build.h"
#include "container.h"
#include "platform/processing/processing.h"

namespace formats::epf {

// Every entry is stamped with `time` (seconds since 1970, UTC): the same
// sources give the same bytes.
struct WriteOptions {
    const Build* build = nullptr;
    int64_t time = 0;
};

// The top-level entries, sorted by name, bodies uncompressed. A model the
// records cannot represent (an element kind, a type) throws FormatError
// naming the file and the element.
std::vector<container::Entry> processingEntries(const bsl::processing::Processing& p,
                                                const WriteOptions& options);
// The file itself.
std::string writeProcessing(const bsl::processing::Processing& p, const WriteOptions& options);
// An ordinary form's {form, module} container, uncompressed: the body of
// its entry and, in a designer's dump, its Form.bin.
std::string ordinaryFormContainer(const bsl::processing::Processing& p,
                                  const bsl::processing::Form& form, const WriteOptions& options);

} // namespace formats::epf
