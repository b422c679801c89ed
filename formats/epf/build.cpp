#include "build.h"

#include "name_uuid.h"

namespace formats::epf {

using brace::Value;

namespace {

Value n(long long v) {
    return Value::number(v);
}
Value bare(std::string_view s) {
    return Value::bare(std::string(s));
}
Value str(std::string_view s) {
    return Value::string(std::string(s));
}

const Build kBuilds[] = {
    {Generation::V81, "8.1"}, {Generation::V82, "8.2"}, {Generation::V83, "8.3"}};

} // namespace

Value Build::versionRecord() const {
    switch (generation) {
    case Generation::V81:
        return Value::list({Value::list({n(106), n(0)})});
    case Generation::V82:
        return Value::list({Value::list({n(216), n(0)})});
    case Generation::V83:
        return Value::list({Value::list({n(216), n(0), Value::list({n(80316), n(0)})})});
    }
    return {Value::list()};
}

Value Build::nameBlock(std::string_view id, std::string_view objectName, std::string_view synonym,
                       std::string_view comment) const {
    if (generation == Generation::V83)
        return Value::list({n(3), Value::list({n(1), n(0), bare(id)}), str(objectName),
                            localText(synonym), str(comment), n(0), n(0), bare(kZeroUuid), n(0)});
    return Value::list({n(0), Value::list({n(0), n(0), bare(id)}), str(objectName),
                        localText(synonym), str(comment)});
}

int Build::attributeRecord() const {
    return generation == Generation::V83 ? 27 : 25;
}
std::string_view Build::attributeFormat() const {
    return generation == Generation::V83 ? "5006" : "5004";
}
int Build::managedBodyVersion() const {
    return generation == Generation::V83 ? 4 : 2;
}
int Build::managedFormRecord() const {
    return generation == Generation::V83 ? 49 : 28;
}
int Build::ordinaryLayoutRecord() const {
    return generation == Generation::V83 ? 18 : 16;
}

const Build& buildNamed(std::string_view wanted) {
    for (const Build& b : kBuilds)
        if (b.name == wanted) return b;
    throw brace::FormatError("unknown build \"" + std::string(wanted) + "\" (8.1, 8.2 or 8.3)");
}

Value localText(std::string_view text) {
    if (text.empty()) return Value::list({n(0)});
    return Value::list({n(1), str("ru"), str(text)});
}

std::string readLocalText(const Value& v, std::string_view where) {
    long long count = v.at(0, where).asNumber(where);
    if (count == 0) return {};
    return v.at(2, where).asString(where);
}

Value caption(std::string_view text) {
    if (text.empty()) return Value::list({n(1), n(0)});
    return Value::list({n(1), n(1), Value::list({str("ru"), str(text)})});
}

std::string readCaption(const Value& v, std::string_view where) {
    if (v.at(1, where).asNumber(where) == 0) return {};
    return v.at(2, where).at(1, where).asString(where);
}

} // namespace formats::epf
