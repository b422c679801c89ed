// XMLСтрока: a primitive value in the form XML documents carry it.
#include <cstdio>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"

namespace bsl {
namespace {

Str xmlText(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::Null:
        return Str();
    case Value::Kind::Boolean:
        return v.asBoolean() ? U"true" : U"false";
    case Value::Kind::Number:
        return fromUtf8(v.asNumber().toString()); // a point, no grouping
    case Value::Kind::String:
        return v.asString();
    case Value::Kind::Date: {
        CivilTime t = v.asDate().civil();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        return fromUtf8(buf);
    }
    case Value::Kind::Type:
    case Value::Kind::Object:
        break;
    }
    badArgument(0);
}

} // namespace

void v8::registerXmlString(Interpreter& in) {
    defineFunction(in, "XMLСтрока", "XMLString", 1, 1,
                   [](Interpreter&, Args a) { return str(xmlText(a[0])); });
}

} // namespace bsl
