/*
 * Keeps received requests in arrival order and renders them as one XML document. Recording takes
 * the next number, writes the request to a file of its own when a folder was given, then adds it
 * to two parallel vectors that rendering walks by index. One mutex covers recording, clearing and
 * rendering, so a rendered document never shows a half-added request.
 */
#include "journal.h"

#include "xml.h"

#include <fstream>
#include <stdexcept>

namespace gateway {
namespace {

// XML 1.0 text can carry valid UTF-8 without control characters other than
// tab, line feed and carriage return; anything else goes as base64.
bool is_xml_text(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
            ++i;
            continue;
        }
        int length = (byte & 0xE0) == 0xC0   ? 2
                     : (byte & 0xF0) == 0xE0 ? 3
                     : (byte & 0xF8) == 0xF0 ? 4
                                             : 0;
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters. The length test
        // catches a sequence cut short by the end of the body before the loop below would read
        // past it.
        if (length == 0 || byte == 0xC0 || byte == 0xC1 || i + length > bytes.size()) return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Three bytes make four characters, so "Man" gives "TWFu"; a leftover "Ma" gives "TWE=" and a
// leftover "M" gives "TQ==". The unsigned char casts keep bytes from 0x80 up from sign-extending
// over the rest of v.
std::string base64(const std::string& bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], alphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], '='};
    }
    return out;
}

// Drops the query and flattens the path into a single name: "/send.xml?a=1" gives "_send.xml".
// Without a '?' the whole target is kept.
std::string file_safe(const std::string& target) {
    std::string name;
    for (char c : target.substr(0, target.find('?'))) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    return name;
}

} // namespace

Journal::Journal(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {
    if (folder_) std::filesystem::create_directories(*folder_);
}

void Journal::record(ReceivedRequest request) {
    std::scoped_lock lock(mutex_);
    const std::size_t seq = ++total_;
    // The file comes first, so when write_file throws, the request stays out of memory although
    // its number is used up.
    if (folder_) write_file(seq, request);
    numbers_.push_back(seq);
    requests_.push_back(std::move(request));
}

void Journal::clear() {
    std::scoped_lock lock(mutex_);
    requests_.clear();
    numbers_.clear();
}

std::string Journal::render() const {
    std::scoped_lock lock(mutex_);
    XmlWriter writer("journal");
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        const ReceivedRequest& r = requests_[i];
        xmlNode* node = writer.add(writer.root(), "request");
        // The stored number is needed because the index restarts after clear(): with three
        // requests recorded and cleared, the next one sits at index 0 with seq 4.
        writer.set_attribute(node, "seq", std::to_string(numbers_[i]));
        writer.set_attribute(node, "endpoint", r.endpoint);
        writer.set_attribute(node, "method", r.method);
        writer.set_attribute(node, "target", r.target);
        writer.set_attribute(node, "version", r.version);
        writer.set_attribute(node, "fault", r.fault);
        for (const auto& [name, value] : r.headers) {
            writer.set_attribute(writer.add(node, "header", value), "name", name);
        }
        const bool text = is_xml_text(r.body);
        xmlNode* body = writer.add(node, "body", text ? r.body : base64(r.body));
        // Counts the raw bytes, not the encoded characters: four binary bytes give size 4 beside
        // eight characters of base64.
        writer.set_attribute(body, "size", std::to_string(r.body.size()));
        writer.set_attribute(body, "encoding", text ? "text" : "base64");
    }
    return writer.serialise();
}

void Journal::write_file(std::size_t seq, const ReceivedRequest& r) const {
    char number[16];
    // Zero padding makes the names sort by arrival up to 999999: request 7 becomes
    // 000007-POST-_send.xml.http.
    std::snprintf(number, sizeof number, "%06zu", seq);
    const auto path =
        *folder_ / (std::string(number) + "-" + r.method + "-" + file_safe(r.target) + ".http");
    std::ofstream out(path, std::ios::binary);
    out << r.method << ' ' << r.target << ' ' << r.version << "\r\n";
    for (const auto& [name, value] : r.headers)
        out << name << ": " << value << "\r\n";
    out << "\r\n" << r.body;
    if (!out) throw std::runtime_error(path.string() + ": cannot write the journal file");
}

} // namespace gateway
