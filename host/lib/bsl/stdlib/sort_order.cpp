// The ordering the sorts of both dialects share.
#include "bsl/core/conversions.h"
#include "bsl/stdlib/collections.h"

namespace bsl {

int sortCompare(const Value& a, const Value& b) {
    if (a.kind() != b.kind())
        return static_cast<int>(a.kind()) < static_cast<int>(b.kind()) ? -1 : 1;
    switch (a.kind()) {
    case Value::Kind::Boolean:
    case Value::Kind::Number:
    case Value::Kind::String:
    case Value::Kind::Date:
        return compareValues(a, b);
    case Value::Kind::Object: {
        int c = presentation(a).compare(presentation(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

} // namespace bsl
