// The report file's streams other than the dialog (docs/ert.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nomvex::ert {

// "Container.Contents": the table of the file's streams.
std::string containerContents();
// "Container.Profile": the editor's state of a report never opened in it.
std::string containerProfile();
// "Main MetaData Stream": an external report's own metadata, with no objects
// of a configuration, version 10011 and its checksum; `reportName` in
// windows-1251.
std::string mainMetadataStream(std::string_view reportName);
// The checksum of a metadata text: the text without its CRC record, line
// breaks outside quoted strings left out.
std::uint32_t metadataChecksum(std::string_view textWithoutCrc);
// "Page.1": the empty sheet.
std::string emptySheet();
// Raw deflate (no zlib header), as the module and description streams hold.
std::string deflateRaw(std::string_view data);
// Its inverse; throws std::runtime_error naming `origin` for damaged data.
std::string inflateRaw(std::string_view data, std::string_view origin);
// The module as the file holds it: UTF-8 (a byte-order mark dropped) to
// windows-1251 with CR LF line breaks. Throws SourceError with the line of a
// character the code page lacks.
std::string moduleText(std::string_view utf8, std::string_view origin);

} // namespace nomvex::ert
