// ЗначениеВСтрокуВнутр / ЗначениеИзСтрокиВнутр in 7.7's brace notation:
//   a value        {"N","0","0","0","0","0","12.5"}  (S text, D YYYYMMDD, U undefined)
//   a list         {"VL",{{value,"presentation"},{value,"presentation","1"}...}}
//                  (the "1": the item's mark)
//   a table        {"VT","1",{"0",{{"","<rows>","0","0","","2"},column...}}}
//   a column       {"id","caption","<visible 1|0>","<width>","<index from 0>",
//                   {"<N|S|D|U|T>","<length>","<precision>","0","0","0"[,"<type name>"]},
//                   "<format>","<alignment>",{value...}}
//   a platform's   {"R","0","0","0","0","0","atom"...} (InternalFormExtension)
// A text that is none of these reads as the undefined value.
#include <cstdio>
#include <unordered_set>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/brace_text.h"
#include "bsl/stdlib/internal_string.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/v77/collections77.h"

namespace bsl::v77 {
namespace {

const Str kZeros = U"\"0\",\"0\",\"0\",\"0\",\"0\"";

Str cell(const char32_t* tag, const Str& payload) {
    return Str(U"{\"") + tag + U"\"," + kZeros + U"," + payload + U"}";
}

Str dateDigits(DateTime d) {
    if (d.isEmpty()) return U"00000000";
    CivilTime t = d.civil();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    return fromUtf8(buf);
}

// The type a 7.7 column names, as the descriptor's letter (and name).
Str descriptor(const TableColumn& c) {
    Str type = c.valueType.isString() ? foldName(c.valueType.asString()) : Str();
    Str letter = U"U", name;
    if (type == foldName(U"Число") || type == foldName(U"Number")) {
        letter = U"N";
    } else if (type == foldName(U"Строка") || type == foldName(U"String")) {
        letter = U"S";
    } else if (type == foldName(U"Дата") || type == foldName(U"Date")) {
        letter = U"D";
    } else if (!type.empty()) {
        letter = U"T";
        name = U"," + braceQuoted(c.valueType.asString());
    }
    auto n = [](int64_t v) { return braceQuoted(fromUtf8(std::to_string(v))); };
    return U"{" + braceQuoted(letter) + U"," + n(c.length) + U"," + n(c.precision) +
           U",\"0\",\"0\",\"0\"" + name + U"}";
}

class Writer {
public:
    explicit Writer(Interpreter& in) : in_(in) {}

    Str write(const Value& v) {
        if (++depth_ > kMaxBraceDepth) raise("Слишком большая вложенность значения");
        Str out = writeValue(v);
        --depth_;
        return out;
    }

private:
    Str writeValue(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Number:
            return cell(U"N", braceQuoted(fromUtf8(v.asNumber().toString())));
        case Value::Kind::String:
            return cell(U"S", braceQuoted(v.asString()));
        case Value::Kind::Date:
            return cell(U"D", braceQuoted(dateDigits(v.asDate())));
        case Value::Kind::Object:
            return writeObject(v.asObject());
        default:
            return cell(U"U", U"\"\"");
        }
    }

    Str writeObject(const ObjectRef& o) {
        if (!onPath_.insert(o.get()).second)
            raise("Значение содержит циклическую ссылку и не может быть сохранено");
        Str out;
        if (auto* l = dynamic_cast<ValueListObject*>(o.get())) {
            out = U"{\"VL\",{";
            for (size_t i = 0; i < l->items.size(); ++i) {
                const ValueListItem& item = *l->items[i];
                if (i) out += U",";
                out += U"{" + write(item.value) + U"," + braceQuoted(item.text) +
                       (item.check ? U",\"1\"}" : U"}");
            }
            out += U"}}";
        } else if (auto* t = dynamic_cast<ValueTableObject*>(o.get())) {
            out = U"{\"VT\",\"1\",{\"0\",{{\"\"," +
                  braceQuoted(fromUtf8(std::to_string(t->rows.size()))) +
                  U",\"0\",\"0\",\"\",\"2\"}";
            for (size_t c = 0; c < t->columns.size(); ++c) {
                const TableColumn& d = t->columns[c]->data;
                out += U",{" + braceQuoted(d.name) + U"," + braceQuoted(d.title) + U"," +
                       (d.visible ? U"\"1\"" : U"\"0\"") + U"," +
                       braceQuoted(fromUtf8(std::to_string(d.width))) + U"," +
                       braceQuoted(fromUtf8(std::to_string(c))) + U"," + descriptor(d) + U"," +
                       braceQuoted(d.format) + U"," +
                       braceQuoted(fromUtf8(std::to_string(d.alignment))) + U",{";
                for (size_t r = 0; r < t->rows.size(); ++r) {
                    if (r) out += U",";
                    out += write(t->rows[r]->values[c]);
                }
                out += U"}}";
            }
            out += U"}}}";
        } else if (auto atoms = extensionAtoms(*o)) {
            out = U"{\"R\"," + kZeros;
            for (const Str& atom : *atoms)
                out += U"," + braceQuoted(atom);
            out += U"}";
        } else {
            raise(u("Значение типа ") + o->classInfo().type().nameRu +
                  u(" не может быть представлено во внутреннем формате"));
        }
        onPath_.erase(o.get());
        return out;
    }

    std::optional<std::vector<Str>> extensionAtoms(const Object& o) {
        if (auto* extension = in_.services().find<InternalFormExtension>())
            return extension->write(o);
        return std::nullopt;
    }

    Interpreter& in_;
    std::unordered_set<const Object*> onPath_;
    int depth_ = 0;
};

// Anything that does not fit ends the reading; the caller gives the
// undefined value for it.
struct NotAValue {};

const Str& text(const BraceNode& n) {
    if (n.isList) throw NotAValue{};
    return n.atom;
}

int64_t integer(const BraceNode& n) {
    auto d = Decimal::parse(toUtf8(text(n)));
    auto v = d ? d->toInt64() : std::nullopt;
    if (!v) throw NotAValue{};
    return *v;
}

const BraceNode& list(const BraceNode& n, size_t atLeast = 0) {
    if (!n.isList || n.items.size() < atLeast) throw NotAValue{};
    return n;
}

Value readValue(Interpreter& in, const BraceNode& n);

Value readList(Interpreter& in, const BraceNode& n) {
    auto l = std::make_shared<ValueList>();
    for (const BraceNode& item : list(list(n, 2).items[1]).items) {
        list(item, 2);
        auto added = l->add(readValue(in, item.items[0]), text(item.items[1]));
        added->check = item.items.size() > 2 && integer(item.items[2]) != 0;
    }
    return Value::object(l);
}

Value readTable(Interpreter& in, const BraceNode& n) {
    const BraceNode& body = list(list(list(n, 3).items[2], 2).items[1], 1);
    // The header's row count matters only to a table without columns; the
    // columns' cells say how many rows the others have.
    int64_t declared = integer(list(body.items[0], 2).items[1]);
    if (declared < 0 || static_cast<uint64_t>(declared) > in.settings().maxItems) throw NotAValue{};
    size_t rows = body.items.size() == 1 ? static_cast<size_t>(declared) : 0;
    auto t = std::make_shared<ValueTable>();
    std::vector<const BraceNode*> cells;
    for (size_t k = 1; k < body.items.size(); ++k) {
        const BraceNode& c = list(body.items[k], 9);
        TableColumn d;
        d.name = text(c.items[0]);
        d.title = text(c.items[1]);
        d.visible = integer(c.items[2]) != 0;
        d.width = integer(c.items[3]);
        const BraceNode& type = list(c.items[5], 3);
        Str letter = text(type.items[0]);
        if (letter == U"N") d.valueType = str(U"Число");
        if (letter == U"S") d.valueType = str(U"Строка");
        if (letter == U"D") d.valueType = str(U"Дата");
        if (letter == U"T" && type.items.size() > 6) d.valueType = str(text(type.items[6]));
        d.length = integer(type.items[1]);
        d.precision = integer(type.items[2]);
        d.format = text(c.items[6]);
        d.alignment = integer(c.items[7]);
        cells.push_back(&list(c.items[8]));
        rows = std::max(rows, cells.back()->items.size());
        if (!d.name.empty() && (!validColumnName(d.name) || t->findColumn(foldName(d.name)) >= 0))
            throw NotAValue{};
        t->insertColumn(std::move(d), t->columns.size());
    }
    for (size_t r = 0; r < rows; ++r) {
        auto row = t->insertRow(r);
        for (size_t c = 0; c < cells.size(); ++c)
            if (r < cells[c]->items.size()) row->values[c] = readValue(in, cells[c]->items[r]);
    }
    return Value::object(t);
}

Value readValue(Interpreter& in, const BraceNode& n) {
    const Str& tag = text(list(n, 1).items[0]);
    if (tag == U"VL") return readList(in, n);
    if (tag == U"VT") return readTable(in, n);
    list(n, 7);
    if (tag == U"U") return Value();
    if (tag == U"N") {
        auto d = Decimal::parse(toUtf8(text(n.items[6])));
        if (!d) throw NotAValue{};
        return Value::number(*d);
    }
    if (tag == U"S") return str(text(n.items[6]));
    if (tag == U"D") {
        const Str& digits = text(n.items[6]);
        if (digits == U"00000000") return Value::date(DateTime());
        if (digits.size() != 8) throw NotAValue{};
        int year = static_cast<int>(integer(BraceNode{false, true, digits.substr(0, 4), {}}));
        int month = static_cast<int>(integer(BraceNode{false, true, digits.substr(4, 2), {}}));
        int day = static_cast<int>(integer(BraceNode{false, true, digits.substr(6, 2), {}}));
        auto d = DateTime::fromCivil({year, month, day, 0, 0, 0});
        if (!d) throw NotAValue{};
        return Value::date(*d);
    }
    if (tag == U"R") {
        auto* extension = in.services().find<InternalFormExtension>();
        if (!extension) throw NotAValue{};
        std::vector<Str> atoms;
        for (size_t i = 6; i < n.items.size(); ++i)
            atoms.push_back(text(n.items[i]));
        auto value = extension->read(in, atoms);
        if (!value) throw NotAValue{};
        return *value;
    }
    throw NotAValue{};
}

} // namespace

Str valueToInternalForm(Interpreter& in, const Value& value) {
    return Writer(in).write(value);
}

// Assumption (docs/host.md, "7.7 internal string"): a text that is no value
// gives the undefined value, without an error.
Value valueFromInternalForm(Interpreter& in, const Str& source) {
    try {
        return readValue(in, parseBraceText(source));
    } catch (const NotAValue&) {
        return Value();
    } catch (const ScriptError& e) {
        if (e.text() == fromUtf8("Недостаточно памяти")) throw;
        return Value();
    }
}

} // namespace bsl::v77

namespace bsl {

void v77::registerInternalString(Interpreter& in) {
    defineFunction(in, "ЗначениеВСтрокуВнутр", "ValueToStringInternal", 1, 1,
                   [](Interpreter& i, Args a) { return str(valueToInternalForm(i, a[0])); });
    // With a list as the second argument (a list on a form) the list itself
    // takes the items read.
    defineFunction(
        in, "ЗначениеИзСтрокиВнутр", "ValueFromStringInternal", 1, 2, [](Interpreter& i, Args a) {
            Value v = valueFromInternalForm(i, textArg(i, a, 0));
            if (a.size() > 1 && a[1].isObject())
                if (auto* target = dynamic_cast<ValueListObject*>(a[1].asObject().get()))
                    if (auto* read = v.isObject()
                                         ? dynamic_cast<ValueListObject*>(v.asObject().get())
                                         : nullptr)
                        target->items = read->items;
            return v;
        });
}

} // namespace bsl
