// The storage of СписокЗначений shared by both dialects.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"

namespace bsl {

Str ValueListItem::presentation() const {
    return text.empty() ? bsl::presentation(value) : text;
}

size_t ValueListObject::checkedIndex(const Value& key, bool allowEnd) const {
    if (!key.isNumber()) badArgument(0);
    auto i = key.asNumber().truncate().toInt64();
    size_t limit = items.size() + (allowEnd ? 1 : 0);
    if (!i || *i < 0 || static_cast<size_t>(*i) >= limit)
        raise("Индекс находится за границами диапазона");
    return static_cast<size_t>(*i);
}

Value ValueListObject::getIndexed(const Value& key) {
    return Value::object(items[checkedIndex(key)]);
}

std::unique_ptr<Iterator> ValueListObject::iterate() {
    return makeIterator(std::static_pointer_cast<ValueListObject>(shared_from_this()),
                        [](ValueListObject& l, size_t i, Value& out) {
                            if (i >= l.items.size()) return false;
                            out = Value::object(l.items[i]);
                            return true;
                        });
}

std::shared_ptr<ValueListItem> ValueListObject::add(Value v, Str text, bool check, Value picture) {
    auto item = std::make_shared<ValueListItem>();
    item->value = std::move(v);
    item->text = std::move(text);
    item->check = check;
    item->picture = std::move(picture);
    items.push_back(item);
    return item;
}

} // namespace bsl
