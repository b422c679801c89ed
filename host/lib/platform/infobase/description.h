// Infobase descriptions (JSON, see docs/infobase.md): a configuration's
// metadata and data, loaded into a new infobase file.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/infobase/infobase.h"

namespace bsl::infobase {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the file at databasePath anew from the description's text; throws
// DescriptionError naming what is wrong and where.
std::shared_ptr<Infobase> createInfobase(std::string_view descriptionJson,
                                         const std::string& databasePath);
std::shared_ptr<Infobase> createInfobaseFromFile(const std::string& descriptionPath,
                                                 const std::string& databasePath);

// The metadata part of a description (what a file keeps in _config).
Configuration parseConfiguration(std::string_view metadataJson);

} // namespace bsl::infobase
