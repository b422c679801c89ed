#include "answer_limits.h"

#include "../failure.h"
#include "text/utf.h"

#include <string>

namespace nomvex::xml {

namespace {

std::u16string number(std::size_t value) {
    return text::fromUtf8(std::to_string(value));
}

// The markup characters of a UTF-16 document, one byte per code unit
// (anything beyond ASCII becomes 'x'), so one scan serves every encoding.
std::string asciiOfUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto low = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        out += high == 0 && low < 0x80 ? static_cast<char>(low) : 'x';
    }
    return out;
}

class Scanner {
public:
    Scanner(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    void run() {
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                ++at_;
            } else if (startsWith("<!--")) {
                skipPast("-->", 4);
            } else if (startsWith("<![CDATA[")) {
                skipPast("]]>", 9);
            } else if (startsWith("<?")) {
                skipPast("?>", 2);
            } else if (startsWith("<!DOCTYPE")) {
                throw Failure(documentTypeRefused());
            } else if (startsWith("<!")) {
                ++at_; // not well-formed: the parser says so
            } else {
                tag();
            }
        }
    }

private:
    bool startsWith(std::string_view prefix) const {
        return text_.substr(at_, prefix.size()) == prefix;
    }
    void skipPast(std::string_view end, std::size_t opening) {
        auto found = text_.find(end, at_ + opening);
        at_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }

    // A start or end tag: every attribute has its '=' outside the quotes.
    void tag() {
        std::size_t equals = 0;
        char quote = 0;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++equals > limit_) throw Failure(tooManyAttributesOnElement(limit_));
            } else if (c == '>') {
                ++at_;
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t limit_;
    std::size_t at_ = 0;
};

} // namespace

std::u16string documentTypeRefused() {
    return u"Ошибка разбора XML: в ответе объявление типа документа (DOCTYPE), такие ответы не "
           u"принимаются";
}
std::u16string tooManyAttributesOnElement(std::size_t limit) {
    return u"Ошибка разбора XML: у элемента больше " + number(limit) + u" атрибутов";
}
std::u16string tooManyElements(std::size_t limit) {
    return u"Ошибка разбора XML: в ответе больше " + number(limit) + u" элементов";
}
std::u16string tooManyAttributes(std::size_t limit) {
    return u"Ошибка разбора XML: в ответе больше " + number(limit) + u" атрибутов";
}
std::u16string tooManyNodes(std::size_t limit) {
    return u"Ошибка разбора XML: в ответе больше " + number(limit) + u" узлов";
}

void checkMarkup(std::string_view document, std::size_t limit) {
    auto starts = [&](std::string_view prefix) { return document.starts_with(prefix); };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE"sv) || starts("<\0"sv)) {
        Scanner(asciiOfUtf16(document, false), limit).run();
    } else if (starts("\xFE\xFF"sv) || starts("\0<"sv)) {
        Scanner(asciiOfUtf16(document, true), limit).run();
    } else {
        Scanner(document, limit).run();
    }
}

} // namespace nomvex::xml
