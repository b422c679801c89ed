// Where ЗаписьXML's document goes while it is written. libxml2 hands the text
// over in pieces of a few kilobytes as its buffer fills; a string keeps them
// for Закрыть, a file takes each piece at once in the document's encoding, so
// a file's document is never held whole in memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <iconv.h>
#include <libxml/xmlIO.h>

namespace bsl::xml {

bool isUtf8Encoding(const std::string& encoding);
bool isUtf16Encoding(const std::string& encoding);
// UTF-8, or an encoding iconv converts UTF-8 into.
bool knownEncoding(const std::string& encoding);

class DocumentOutput {
public:
    virtual ~DocumentOutput() = default;
    // The next piece of the document, in UTF-8. Failures of the output are
    // kept for the end of the document, where the script hears of them.
    virtual void put(std::string_view utf8) = 0;
    // A libxml2 output feeding put(), to be handed to a writer that owns it;
    // nullptr when out of memory.
    xmlOutputBuffer* makeLibxmlOutput();
};

class StringOutput : public DocumentOutput {
public:
    void put(std::string_view utf8) override { text_.append(utf8); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// UTF-8 to the document's encoding, piece by piece: a character cut between
// two pieces is completed by the next.
class EncodingConverter {
public:
    explicit EncodingConverter(const std::string& encoding);
    ~EncodingConverter();
    EncodingConverter(const EncodingConverter&) = delete;
    EncodingConverter& operator=(const EncodingConverter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the converted piece to `out`; false when a character has no
    // place in the encoding.
    bool convert(std::string_view utf8, std::string& out);
    // False when the text ended inside a character.
    bool complete() const { return carry_.empty(); }

private:
    iconv_t cd_;
    std::string carry_; // the start of a character the last piece ended in
};

class FileOutput : public DocumentOutput {
public:
    struct FileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileClose>;
    enum class Outcome { Written, Unmappable, WriteFailed };

    // The signature (a byte order mark, for UTF-8 and UTF-16 only) goes first.
    FileOutput(File file, const std::string& encoding, bool signature);
    // A file not finished is closed with what it got.
    ~FileOutput() override = default;

    void put(std::string_view utf8) override;
    // Closes the file. Text the encoding cannot hold leaves the file empty,
    // as no document was written; it is reported before a failed write.
    Outcome finish();

private:
    void write(std::string_view bytes);

    File file_;
    std::unique_ptr<EncodingConverter> converter_; // none for UTF-8
    std::string converted_;
    bool unmappable_ = false;
    bool writeFailed_ = false;
};

} // namespace bsl::xml
