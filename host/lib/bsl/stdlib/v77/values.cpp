// Types and conversions of 7.7: ТипЗначения codes, ТипЗначенияСтр names,
// empty values, Строка/Число/Дата.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/library.h"
#include "bsl/stdlib/string_ops.h"
#include "bsl/stdlib/v77/dates77.h"

namespace bsl {
namespace {

// The aggregate kinds with codes of their own; every other object is 100. A
// platform layer's objects get these codes by naming their type so, alone or
// with the configuration's object after a dot ("Справочник.Клиенты").
struct AggregateKind {
    const char32_t* name;
    int code;
};
constexpr AggregateKind kAggregates[] = {{U"Перечисление", 10},
                                         {U"Справочник", 11},
                                         {U"Документ", 12},
                                         {U"Календарь", 13},
                                         {U"ВидРасчета", 14}};

const AggregateKind* aggregateOf(const Object& o) {
    const Str& name = o.classInfo().type().nameRu;
    Str head = name.substr(0, name.find(U'.'));
    for (const AggregateKind& k : kAggregates)
        if (head == k.name) return &k;
    return nullptr;
}

int objectCode(const Object& o) {
    const AggregateKind* k = aggregateOf(o);
    return k ? k->code : 100;
}

int64_t typeCode(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Number:
        return 1;
    case Value::Kind::String:
        return 2;
    case Value::Kind::Date:
        return 3;
    case Value::Kind::Object:
        return objectCode(*v.asObject());
    default:
        return 0;
    }
}

Str typeName(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Number:
        return U"Число";
    case Value::Kind::String:
        return U"Строка";
    case Value::Kind::Date:
        return U"Дата";
    case Value::Kind::Object: {
        const AggregateKind* k = aggregateOf(*v.asObject());
        return k ? Str(k->name) : v.asObject()->classInfo().type().nameRu;
    }
    default:
        return Str();
    }
}

bool isEmptyValue(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Number:
        return v.asNumber().isZero();
    case Value::Kind::String:
        return isBlankText(v.asString());
    case Value::Kind::Date:
        return v.asDate().isEmpty();
    case Value::Kind::Object:
        return !v.asObject()->isFilled();
    default:
        return true;
    }
}

Value toDate77(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Date:
        return Value::date(v77::dayOf(v.asDate()));
    case Value::Kind::String: {
        auto d = v77::parseDateText(v.asString());
        return Value::date(d ? *d : DateTime());
    }
    default:
        return Value::date(DateTime());
    }
}

} // namespace

void v77::registerValues(Interpreter& in) {
    defineFunction(in, "ТипЗначения", "ValueType", 1, 1,
                   [](Interpreter&, Args a) { return num(typeCode(a[0])); });
    defineFunction(in, "ТипЗначенияСтр", "ValueTypeStr", 1, 1,
                   [](Interpreter&, Args a) { return str(typeName(a[0])); });
    defineFunction(in, "ПустоеЗначение", "EmptyValue", 1, 1,
                   [](Interpreter&, Args a) { return num(isEmptyValue(a[0]) ? 1 : 0); });
    // ПолучитьПустоеЗначение("Число" | "Строка" | "Дата"); without a type, or
    // with one that has no empty value of its own, the undefined value.
    defineFunction(in, "ПолучитьПустоеЗначение", "GetEmptyValue", 0, 1, [](Interpreter& i, Args a) {
        Str type = foldName(trimBoth(textArg(i, a, 0)));
        if (type == foldName(U"Число") || type == foldName(U"Number")) return num(0);
        if (type == foldName(U"Строка") || type == foldName(U"String")) return str(Str());
        if (type == foldName(U"Дата") || type == foldName(U"Date")) return Value::date(DateTime());
        return Value();
    });
    defineFunction(in, "Строка", "String", 1, 1,
                   [](Interpreter& i, Args a) { return str(textArg(i, a, 0)); });
    // Assumption (docs/host.md): a text that does not start with a number is 0
    // (the dialect's value rules).
    defineFunction(in, "Число", "Number", 1, 1,
                   [](Interpreter& i, Args a) { return Value::number(i.values().toNumber(a[0])); });
    // Дата(Значение) or Дата(Год, Месяц, Число); what is no date gives the
    // empty date.
    defineFunction(in, "Дата", "Date", 1, 3, [](Interpreter&, Args a) {
        if (a.size() == 1) return toDate77(a[0]);
        if (a.size() != 3) raise("Недостаточно фактических параметров");
        auto year = numArg(a, 0).truncate().toInt64(), month = numArg(a, 1).truncate().toInt64(),
             day = numArg(a, 2).truncate().toInt64();
        if (!year || !month || !day || *year < 1 || *year > 9999 || *month < 1 || *month > 12 ||
            *day < 1 || *day > 31)
            return Value::date(DateTime());
        auto d = DateTime::fromCivil(
            {static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day), 0, 0, 0});
        return Value::date(d ? *d : DateTime());
    });
}

} // namespace bsl
