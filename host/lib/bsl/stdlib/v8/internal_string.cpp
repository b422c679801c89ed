// ЗначениеВСтрокуВнутр / ЗначениеИзСтрокиВнутр in a text form of our own:
//   {"U"} {"L"} {"B",1} {"N",-12.5} {"S","a ""quoted"" text"} {"D","20240131103000"}
//   {"T","Число"} {"E","НаправлениеПоиска","СКонца"} {"A",item...} {"St",{"Ключ",value}...}
//   {"M",{key,value}...}
//   {"VL",{value,"presentation",check}...}
//   {"VT",{{"name","title",width}...},{{value...}...}}
//   {"R","atom"...}  a value a platform layer writes (InternalFormExtension)
#include "bsl/stdlib/internal_string.h"

#include <unordered_set>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/brace_text.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/system_enums.h"

namespace bsl {
namespace {

constexpr int kMaxDepth = kMaxBraceDepth;

[[noreturn]] void badText() {
    badBraceText();
}

class Writer {
public:
    explicit Writer(Interpreter& in) : in_(in) {}

    Str write(const Value& v) {
        if (++depth_ > kMaxDepth) raise("Слишком большая вложенность значения");
        Str out = writeValue(v);
        --depth_;
        return out;
    }

private:
    Str writeValue(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Undefined:
            return U"{\"U\"}";
        case Value::Kind::Null:
            return U"{\"L\"}";
        case Value::Kind::Boolean:
            return v.asBoolean() ? U"{\"B\",1}" : U"{\"B\",0}";
        case Value::Kind::Number:
            return U"{\"N\"," + fromUtf8(v.asNumber().toString()) + U"}";
        case Value::Kind::String:
            return U"{\"S\"," + braceQuoted(v.asString()) + U"}";
        case Value::Kind::Date: {
            CivilTime t = v.asDate().civil();
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day,
                          t.hour, t.minute, t.second);
            return U"{\"D\",\"" + fromUtf8(buf) + U"\"}";
        }
        case Value::Kind::Type:
            return U"{\"T\"," + braceQuoted(v.asType().nameRu) + U"}";
        case Value::Kind::Object:
            return writeObject(v.asObject());
        }
        return Str();
    }

    Str writeObject(const ObjectRef& o) {
        if (!onPath_.insert(o.get()).second)
            raise("Значение содержит циклическую ссылку и не может быть сохранено");
        Str out;
        if (auto* e = dynamic_cast<EnumValue*>(o.get())) {
            out = U"{\"E\"," + braceQuoted(e->classInfo().type().nameRu) + U"," +
                  braceQuoted(e->nameRu());
        } else if (auto* a = dynamic_cast<ArrayObject*>(o.get())) {
            out = U"{\"A\"";
            for (const Value& item : a->items)
                out += U"," + write(item);
        } else if (auto* s = dynamic_cast<StructureObject*>(o.get())) {
            out = U"{\"St\"";
            for (size_t i = 0; i < s->keys.size(); ++i)
                out += U",{" + braceQuoted(s->keys[i]) + U"," + write(s->values[i]) + U"}";
        } else if (auto* m = dynamic_cast<MapObject*>(o.get())) {
            out = U"{\"M\"";
            for (size_t i = 0; i < m->keys.size(); ++i)
                out += U",{" + write(m->keys[i]) + U"," + write(m->values[i]) + U"}";
        } else if (auto* l = dynamic_cast<ValueListObject*>(o.get())) {
            out = U"{\"VL\"";
            for (const auto& item : l->items)
                out += U",{" + write(item->value) + U"," + braceQuoted(item->text) + U"," +
                       (item->check ? U"1" : U"0") + U"}";
        } else if (auto* t = dynamic_cast<ValueTableObject*>(o.get())) {
            out = U"{\"VT\",{";
            for (size_t i = 0; i < t->columns.size(); ++i) {
                const TableColumn& c = t->columns[i]->data;
                if (i) out += U",";
                out += U"{" + braceQuoted(c.name) + U"," + braceQuoted(c.title) + U"," +
                       fromUtf8(std::to_string(c.width)) + U"}";
            }
            out += U"},{";
            for (size_t r = 0; r < t->rows.size(); ++r) {
                if (r) out += U",";
                out += U"{";
                for (size_t i = 0; i < t->rows[r]->values.size(); ++i) {
                    if (i) out += U",";
                    out += write(t->rows[r]->values[i]);
                }
                out += U"}";
            }
            out += U"}";
        } else if (auto atoms = extensionAtoms(*o)) {
            out = U"{\"R\"";
            for (const Str& atom : *atoms)
                out += U"," + braceQuoted(atom);
        } else {
            raise(u("Значение типа ") + o->classInfo().type().nameRu +
                  u(" не может быть представлено во внутреннем формате"));
        }
        onPath_.erase(o.get());
        return out + U"}";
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

const Str& stringAtom(const BraceNode& n) {
    if (n.isList || !n.isString) badText();
    return n.atom;
}

Decimal numberAtom(const BraceNode& n) {
    if (n.isList || n.isString) badText();
    auto d = Decimal::parse(toUtf8(n.atom));
    if (!d) badText();
    return *d;
}

int64_t intAtom(const BraceNode& n) {
    auto v = numberAtom(n).toInt64();
    if (!v) badText();
    return *v;
}

Value decode(Interpreter& in, const BraceNode& n) {
    if (!n.isList || n.items.empty()) badText();
    const Str& tag = stringAtom(n.items[0]);
    const auto& it = n.items;
    auto expect = [&](size_t count) {
        if (it.size() != count) badText();
    };
    if (tag == U"U") return expect(1), Value();
    if (tag == U"L") return expect(1), Value::null();
    if (tag == U"B") return expect(2), Value::boolean(intAtom(it[1]) != 0);
    if (tag == U"N") return expect(2), Value::number(numberAtom(it[1]));
    if (tag == U"S") return expect(2), Value::string(stringAtom(it[1]));
    if (tag == U"D") {
        expect(2);
        try {
            return Value::date(toDate(Value::string(stringAtom(it[1]))));
        } catch (const ScriptError&) {
            badText();
        }
    }
    if (tag == U"T") {
        expect(2);
        const TypeInfo* t = in.globals().findType(foldName(stringAtom(it[1])));
        if (!t) badText();
        return Value::type(*t);
    }
    if (tag == U"E") {
        // a member of a system enumeration, found again through its global property
        expect(3);
        const GlobalProperty* p = in.globals().findProperty(foldName(stringAtom(it[1])));
        if (!p) badText();
        Value enumObject = p->get(in);
        if (!enumObject.isObject()) badText();
        Str member = foldName(stringAtom(it[2]));
        const ClassInfo& c = enumObject.asObject()->classInfo();
        int i = c.findProperty(member);
        if (i < 0) badText();
        return c.propertyAt(i).get(*enumObject.asObject());
    }
    if (tag == U"A") {
        std::vector<Value> items;
        for (size_t i = 1; i < it.size(); ++i)
            items.push_back(decode(in, it[i]));
        return makeArray(std::move(items));
    }
    if (tag == U"St") {
        auto s = std::make_shared<StructureObject>();
        for (size_t i = 1; i < it.size(); ++i) {
            if (!it[i].isList || it[i].items.size() != 2) badText();
            s->insert(stringAtom(it[i].items[0]), decode(in, it[i].items[1]));
        }
        return Value::object(s);
    }
    if (tag == U"M") {
        auto m = std::make_shared<MapObject>();
        for (size_t i = 1; i < it.size(); ++i) {
            if (!it[i].isList || it[i].items.size() != 2) badText();
            m->insert(decode(in, it[i].items[0]), decode(in, it[i].items[1]));
        }
        return Value::object(m);
    }
    if (tag == U"VL") {
        auto l = std::make_shared<ValueListObject>();
        for (size_t i = 1; i < it.size(); ++i) {
            if (!it[i].isList || it[i].items.size() != 3) badText();
            l->add(decode(in, it[i].items[0]), stringAtom(it[i].items[1]),
                   intAtom(it[i].items[2]) != 0);
        }
        return Value::object(l);
    }
    if (tag == U"VT") {
        expect(3);
        auto t = std::make_shared<ValueTableObject>();
        const BraceNode& cols = it[1];
        const BraceNode& rows = it[2];
        if (!cols.isList || !rows.isList) badText();
        for (const BraceNode& c : cols.items) {
            if (!c.isList || c.items.size() != 3) badText();
            t->addColumn(stringAtom(c.items[0]), t->columns.size(), Value(), stringAtom(c.items[1]),
                         intAtom(c.items[2]));
        }
        for (const BraceNode& r : rows.items) {
            if (!r.isList || r.items.size() != t->columns.size()) badText();
            auto row = t->insertRow(t->rows.size());
            for (size_t i = 0; i < r.items.size(); ++i)
                row->values[i] = decode(in, r.items[i]);
        }
        return Value::object(t);
    }
    if (tag == U"R") {
        auto* extension = in.services().find<InternalFormExtension>();
        if (!extension) badText();
        std::vector<Str> atoms;
        for (size_t i = 1; i < it.size(); ++i)
            atoms.push_back(stringAtom(it[i]));
        auto value = extension->read(in, atoms);
        if (!value) badText();
        return *value;
    }
    badText();
}

} // namespace

Str v8::valueToInternalForm(Interpreter& in, const Value& value) {
    return Writer(in).write(value);
}

Value v8::valueFromInternalForm(Interpreter& in, const Str& text) {
    return decode(in, parseBraceText(text));
}

void v8::registerInternalString(Interpreter& in) {
    defineFunction(in, "ЗначениеВСтрокуВнутр", "ValueToStringInternal", 1, 1,
                   [](Interpreter& i, Args a) { return str(valueToInternalString(i, a[0])); });
    defineFunction(in, "ЗначениеИзСтрокиВнутр", "ValueFromStringInternal", 1, 1,
                   [](Interpreter& i, Args a) { return valueFromInternalString(i, strArg(a, 0)); });
}

} // namespace bsl
