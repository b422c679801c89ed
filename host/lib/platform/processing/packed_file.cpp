#include "platform/processing/packed_file.h"

#include <cctype>

#include "brace.h"
#include "container.h"
#include "epf_reader.h"
#include "platform/processing/reader.h"

namespace bsl::processing {

bool isProcessingFile(const std::filesystem::path& source) {
    std::string ext = source.extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".epf";
}

Processing readProcessingSource(const std::filesystem::path& source) {
    if (!isProcessingFile(source)) return readProcessing(source);
    try {
        return formats::epf::readProcessingFile(source);
    } catch (const formats::brace::FormatError& e) {
        throw ProcessingError(source, 0, std::string("файл обработки не читается: ") + e.what());
    } catch (const formats::container::ContainerError& e) {
        throw ProcessingError(source, 0, std::string("файл обработки не читается: ") + e.what());
    }
}

} // namespace bsl::processing
