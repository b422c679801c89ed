#include "platform/xml/document_output.h"

#include <cctype>
#include <cerrno>
#include <new>

#include <unistd.h>

namespace bsl::xml {
namespace {

// The encoding's name folded: case and the separators "-" and "_" ignored.
std::string folded(const std::string& encoding) {
    std::string e;
    for (char c : encoding)
        if (c != '-' && c != '_')
            e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// libxml2 is C: nothing may be thrown through it. A piece the output cannot
// take for want of memory is libxml2's write error.
int putPiece(void* output, const char* buffer, int length) {
    try {
        static_cast<DocumentOutput*>(output)->put(
            std::string_view(buffer, static_cast<size_t>(length)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return length;
}

} // namespace

bool isUtf8Encoding(const std::string& encoding) {
    return folded(encoding) == "utf8";
}

bool isUtf16Encoding(const std::string& encoding) {
    return folded(encoding) == "utf16";
}

bool knownEncoding(const std::string& encoding) {
    return isUtf8Encoding(encoding) || EncodingConverter(encoding).valid();
}

xmlOutputBuffer* DocumentOutput::makeLibxmlOutput() {
    return xmlOutputBufferCreateIO(putPiece, nullptr, this, nullptr);
}

EncodingConverter::EncodingConverter(const std::string& encoding)
    : cd_(iconv_open(isUtf16Encoding(encoding) ? "UTF-16LE" : encoding.c_str(), "UTF-8")) {}

EncodingConverter::~EncodingConverter() {
    if (valid()) iconv_close(cd_);
}

bool EncodingConverter::convert(std::string_view utf8, std::string& out) {
    std::string joined;
    if (!carry_.empty()) {
        joined = carry_;
        joined.append(utf8);
        carry_.clear();
        utf8 = joined;
    }
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char chunk[4096];
    while (left > 0) {
        char* dst = chunk;
        size_t room = sizeof chunk;
        const size_t rc = iconv(cd_, &src, &left, &dst, &room);
        out.append(chunk, sizeof chunk - room);
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno == EINVAL) { // the piece ends inside a character
            carry_.assign(src, left);
            return true;
        }
        return false;
    }
    return true;
}

FileOutput::FileOutput(File file, const std::string& encoding, bool signature)
    : file_(std::move(file)) {
    if (!isUtf8Encoding(encoding)) {
        converter_ = std::make_unique<EncodingConverter>(encoding);
        if (!converter_->valid()) unmappable_ = true;
    }
    if (signature && isUtf8Encoding(encoding)) write("\xEF\xBB\xBF");
    if (signature && isUtf16Encoding(encoding)) write("\xFF\xFE");
}

void FileOutput::write(std::string_view bytes) {
    if (writeFailed_ || !file_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        writeFailed_ = true;
}

void FileOutput::put(std::string_view utf8) {
    // Once a write failed the text is still converted: text the encoding
    // cannot hold is the error reported, wherever it comes.
    if (unmappable_ || !file_) return;
    if (!converter_) {
        write(utf8);
        return;
    }
    converted_.clear();
    if (!converter_->convert(utf8, converted_)) {
        unmappable_ = true;
        return;
    }
    write(converted_);
}

FileOutput::Outcome FileOutput::finish() {
    if (!file_) return Outcome::WriteFailed;
    if (converter_ && !converter_->complete()) unmappable_ = true;
    std::FILE* file = file_.release();
    if (unmappable_) {
        // Whatever went out before the character is taken back (a device
        // that cannot be cut keeps it; the refusal is reported all the same).
        std::fflush(file);
        (void)!ftruncate(fileno(file), 0);
        std::fclose(file);
        return Outcome::Unmappable;
    }
    const bool closed = std::fclose(file) == 0;
    return writeFailed_ || !closed ? Outcome::WriteFailed : Outcome::Written;
}

} // namespace bsl::xml
