#include "answer_reader.h"

#include "text_util.h"

#include <algorithm>
#include <limits>

namespace nomvex::http {

namespace {

bool isTokenChar(char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

[[noreturn]] void malformed(const std::string& why) {
    throw AnswerError(why);
}

// Parses "HTTP/d.d SP ddd [SP reason]".
int parseStatusLine(const std::string& line) {
    if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0 || !isDigit(line[5]) ||
        line[6] != '.' || !isDigit(line[7]) || line[8] != ' ' || !isDigit(line[9]) ||
        !isDigit(line[10]) || !isDigit(line[11]) || (line.size() > 12 && line[12] != ' '))
        malformed("строка статуса не распознана: \"" + line.substr(0, 80) + "\"");
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

std::optional<size_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        auto digit = static_cast<size_t>(c - '0');
        if (value > (std::numeric_limits<size_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Content-Length, tolerating a repeated identical value ("12, 12").
size_t contentLength(const AnswerHead& head) {
    std::optional<size_t> result;
    for (const auto& value : head.headerValues("Content-Length"))
        for (auto item : listItems(value)) {
            auto parsed = parseDecimal(item);
            if (!parsed) malformed("неверный заголовок Content-Length: \"" + value + "\"");
            if (result && *result != *parsed) malformed("противоречивые заголовки Content-Length");
            result = parsed;
        }
    return *result;
}

bool isChunked(const AnswerHead& head) {
    auto codings = head.headerValues("Transfer-Encoding");
    if (codings.empty()) return false;
    std::string_view last = codings.back();
    if (auto comma = last.rfind(','); comma != std::string_view::npos)
        last.remove_prefix(comma + 1);
    return equalsIgnoreCase(trimmed(last), "chunked");
}

} // namespace

bool AnswerHead::bodyEndIsMarked() const {
    return isChunked(*this) || header("Content-Length");
}

std::optional<std::string> AnswerHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

std::vector<std::string> AnswerHead::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) values.push_back(value);
    return values;
}

AnswerReader::AnswerReader(ByteSource& source, AnswerLimits limits)
    : source_(source), limits_(limits) {}

bool AnswerReader::fill() {
    if (closed_) return false;
    if (position_ > 0 && position_ == buffer_.size()) {
        buffer_.clear();
        position_ = 0;
    }
    size_t old = buffer_.size();
    buffer_.resize(old + readBlockBytes);
    size_t got = source_.readSome(buffer_.data() + old, readBlockBytes);
    buffer_.resize(old + got);
    if (got == 0) closed_ = true;
    return got > 0;
}

std::string AnswerReader::readLine(size_t limit, const char* what) {
    size_t scanned = 0; // bytes after position_ already known to hold no line end
    while (true) {
        auto newline = buffer_.find('\n', position_ + scanned);
        if (newline != std::string::npos) {
            size_t end = newline;
            if (end > position_ && buffer_[end - 1] == '\r') --end;
            if (end - position_ > limit) malformed(std::string("слишком длинная ") + what);
            std::string line = buffer_.substr(position_, end - position_);
            position_ = newline + 1;
            return line;
        }
        if (buffer_.size() - position_ > limit) malformed(std::string("слишком длинная ") + what);
        scanned = buffer_.size() - position_;
        if (!fill()) {
            // Not a single byte before the close: the status line is still to come.
            if (headerBytes_ == 0 && buffer_.empty())
                throw AnswerError("соединение закрыто без ответа");
            throw AnswerError("соединение закрыто до конца ответа");
        }
    }
}

AnswerHead AnswerReader::readHead() {
    AnswerHead head;
    head.statusLine = readLine(limits_.lineBytes, "строка статуса");
    headerBytes_ = head.statusLine.size() + 2;
    head.status = parseStatusLine(head.statusLine);
    while (true) {
        std::string line = readLine(limits_.lineBytes, "строка заголовка");
        headerBytes_ += line.size() + 2;
        if (headerBytes_ > limits_.headerBytes) malformed("слишком большие заголовки");
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') {
            // An obsolete folded continuation of the previous header.
            if (head.headers.empty()) malformed("заголовок начинается с пробела");
            auto& value = head.headers.back().second;
            value += ' ';
            value += trimmed(line);
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0 ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         isTokenChar))
            malformed("неверная строка заголовка: \"" + line.substr(0, 80) + "\"");
        if (head.headers.size() >= limits_.headerCount) malformed("слишком много заголовков");
        head.headers.emplace_back(line.substr(0, colon),
                                  std::string(trimmed(std::string_view(line).substr(colon + 1))));
    }
    return head;
}

void AnswerReader::tooLarge() const {
    malformed("тело ответа больше " + std::to_string(limits_.bodyBytes) + " байт");
}

std::string AnswerReader::readBody(const AnswerHead& head) {
    if (head.status / 100 == 1 || head.status == 204 || head.status == 304) return {};
    if (isChunked(head)) return readChunked();
    if (!head.headerValues("Transfer-Encoding").empty()) return readToClose();
    if (head.header("Content-Length")) {
        const size_t length = contentLength(head);
        if (length > limits_.bodyBytes) tooLarge();
        return readExactly(length);
    }
    return readToClose();
}

std::string AnswerReader::readExactly(size_t count) {
    std::string body;
    body.reserve(std::min(count, size_t{1} << 20));
    while (body.size() < count) {
        if (position_ == buffer_.size() && !fill())
            throw AnswerError("соединение закрыто до конца ответа");
        size_t take = std::min(count - body.size(), buffer_.size() - position_);
        body.append(buffer_, position_, take);
        position_ += take;
    }
    return body;
}

std::string AnswerReader::readChunked() {
    std::string body;
    while (true) {
        std::string line = readLine(limits_.chunkSizeLineBytes, "строка размера блока");
        std::string_view sizeText = trimmed(std::string_view(line).substr(0, line.find(';')));
        if (sizeText.empty() || !std::all_of(sizeText.begin(), sizeText.end(), isHexDigit))
            malformed("неверный размер блока: \"" + line.substr(0, 80) + "\"");
        size_t size = 0;
        for (char c : sizeText) {
            if (size > (std::numeric_limits<size_t>::max() >> 4)) malformed("слишком большой блок");
            size = size * 16 + static_cast<size_t>(isDigit(c) ? c - '0' : lowerAscii(c) - 'a' + 10);
        }
        if (size == 0) break;
        if (size > limits_.bodyBytes - body.size()) tooLarge();
        body += readExactly(size);
        if (!readLine(limits_.lineBytes, "строка после блока").empty())
            malformed("нет конца строки после блока");
    }
    // Trailer fields, up to the empty line; their content is not used.
    // A peer that closes right after the last chunk has still sent it all.
    while (position_ < buffer_.size() || fill()) {
        std::string line = readLine(limits_.lineBytes, "строка заголовка");
        headerBytes_ += line.size() + 2;
        if (headerBytes_ > limits_.headerBytes) malformed("слишком большие заголовки");
        if (line.empty()) break;
    }
    return body;
}

std::string AnswerReader::readToClose() {
    while (fill()) {
        if (buffer_.size() - position_ > limits_.bodyBytes) tooLarge();
    }
    std::string body = buffer_.substr(position_);
    position_ = buffer_.size();
    return body;
}

} // namespace nomvex::http
