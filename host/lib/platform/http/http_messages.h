// HTTPЗапрос and HTTPОтвет: what a script hands to HTTPСоединение and what
// it gets back.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bsl/core/object.h"
#include "bsl/stdlib/collections.h"
#include "platform/http/transfer.h"

namespace bsl::http {

class HttpRequestObject : public Object {
public:
    HttpRequestObject();
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    Str resource;
    Value headers; // Соответствие
    // The body: the bytes of a string, or a file read when the request goes.
    std::optional<std::string> body;
    std::filesystem::path bodyFile;
};

class HttpResponseObject : public Object {
public:
    static const ClassInfo& cls();
    const ClassInfo& classInfo() const override { return cls(); }

    long status = 0;
    Value headers;                  // Соответствие
    std::string body;               // when no answer file was named
    std::filesystem::path bodyFile; // when one was
};

// The Соответствие's pairs as header lines; anything but a Соответствие (or
// Неопределено) is the type error of argument `index`.
Headers headerLines(const Value& map, size_t index);
Value headerMap(const Headers& headers);

// The text of body bytes in the encoding a script names (only UTF-8 is known;
// a byte-order mark is skipped).
Str bodyText(const std::string& bytes, const Value& encoding);

} // namespace bsl::http
