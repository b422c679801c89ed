#include "streams.h"

#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "cp1251.h"
#include "list_text.h"

namespace nomvex::ert {
namespace {

using L = ListItem;

// The metadata format version that requires the checksum record.
constexpr const char* kMetadataVersion = "10011";
// The platform release that the metadata header names.
constexpr const char* kMetadataRelease = "7120";

int cRemainder(int a, int b) {
    return a % b;
} // C++ keeps the dividend's sign, as 7.7 does

} // namespace

std::string containerContents() {
    // Written out rather than rendered: this table has no line breaks.
    const std::string description = toWindows1251("Описание", "Container.Contents");
    return "{\"Container.Contents\","
           "{\"MetaDataHolderContainer\",\"Main MetaData Stream\",\"Main MetaData Stream\",\"\"},"
           "{\"DialogEditor\",\"Dialog Stream\",\"Dialog Form\",\"\"},"
           "{\"TextDocument\",\"MD Programm text\",\"Module text\",\"\"},"
           "{\"MetaDataDescription\",\"Inplace description\",\"" +
           description +
           "\",\"\"},"
           "{\"Moxcel.Worksheet\",\"Page.1\",\"Moxel WorkPlace\",\"\"}}\n";
}

std::string containerProfile() {
    return "{\n{\"MoxelName\",\"\",\"\"},\n{\"MoxelPos\",\"0\",\"\"},\n"
           "{\"UUID\",\"D41D8CD98F00B204E9800998ECF8427E\",\"\"},\n{\"Entry\",\"1\",\"\"},\n"
           "{\"MoxelNextMode\",\"1\",\"\"}}";
}

std::uint32_t metadataChecksum(std::string_view text) {
    std::uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    bool quoted = false;
    int index = 0;
    for (char raw : text) {
        if (raw == '"') quoted = !quoted;
        if (!quoted && (raw == '\r' || raw == '\n')) continue;
        const int c = static_cast<signed char>(raw);
        b3 = static_cast<std::uint8_t>(b3 + c);
        b1 = static_cast<std::uint8_t>(b1 ^ cRemainder(c, 3));
        b2 = static_cast<std::uint8_t>(b2 ^ cRemainder(c, 7));
        b0 = static_cast<std::uint8_t>(b0 ^ cRemainder(static_cast<signed char>(index + c), 11));
        ++index;
    }
    return static_cast<std::uint32_t>(b0) | static_cast<std::uint32_t>(b1) << 8 |
           static_cast<std::uint32_t>(b2) << 16 | static_cast<std::uint32_t>(b3) << 24;
}

std::string mainMetadataStream(std::string_view reportName) {
    // An external report refers to no object of a configuration: every
    // section is empty; the only ids are the task's (1) and the calendar
    // holidays' (2).
    std::vector<L> items{
        L::list({L::value("MainDataContDef"), L::value("3"), L::value(kMetadataVersion),
                 L::value(kMetadataRelease)}),
        L::list({L::value("TaskItem"),
                 L::list({L::value("1"), L::value(std::string(reportName)), L::value(""),
                          L::value(""), L::value(""), L::value("1"), L::value("0"), L::value("0"),
                          L::value("1"), L::value("0")})})};
    for (const char* section :
         {"GenJrnlFldDef", "DocSelRefObj", "DocNumDef", "Consts", "SbCnts", "Registers",
          "Documents", "Journalisters", "EnumList", "ReportList", "CJ"})
        items.push_back(L::list({L::value(section)}));
    items.push_back(
        L::list({L::value("Calendars"),
                 L::list({L::value("HolidaysDef"),
                          L::list({L::value("2"), L::value(""), L::value(""), L::value("")})})}));
    for (const char* section :
         {"Algorithms", "RecalcRules", "CalcVars", "Groups", "Document Streams"})
        items.push_back(L::list({L::value(section)}));
    const std::uint32_t crc = metadataChecksum(renderList(L::list(items)));
    items.push_back(L::list({L::value("CRC"), L::value(static_cast<long long>(crc))}));
    const std::string text = renderList(L::list(std::move(items))) + "\r\n";
    // The terminating zero follows the text, outside its length.
    return lengthPrefix(text.size()) + text + std::string(1, '\0');
}

std::string emptySheet() {
    std::string sheet(147, '\0');
    sheet.replace(0, 6, "MOXCEL");
    sheet[11] = '\x06';
    sheet[26] = '\x08';
    sheet[31] = '\x48';
    return sheet;
}

std::string deflateRaw(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: cannot start compressing");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib: compressing failed");
    return out;
}

std::string inflateRaw(std::string_view data, std::string_view origin) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("zlib: cannot start inflating");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    int result = Z_OK;
    char buffer[16384];
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) throw std::runtime_error(std::string(origin) + ": not a whole deflate stream");
    return out;
}

std::string moduleText(std::string_view utf8, std::string_view origin) {
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    const std::string ansi = toWindows1251(utf8, origin);
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 16);
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        if (ansi[i] == '\n' && (i == 0 || ansi[i - 1] != '\r')) out.push_back('\r');
        out.push_back(ansi[i]);
    }
    return out;
}

} // namespace nomvex::ert
