// The period dialogs as objects of the built-in language.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/system_enums.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/notifications.h"
#include "platform/ui/registration_parts.h"

namespace bsl::ui {
namespace {

const char* kVariants = "ВариантСтандартногоПериода";

Value dateProperty(const Value& v) {
    if (!v.isDate()) raise("Несоответствие типов");
    return v;
}

// НастройкаПериода: the period dialog of the ordinary client.
class PeriodSettings : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("НастройкаПериода", "PeriodSettings");
        static bool described = [] {
            using P = PeriodSettings;
            auto flag = [](bool P::*field) {
                return std::make_pair([field](P& p) { return Value::boolean(p.*field); },
                                      [field](P& p, const Value& v) { p.*field = toBoolean(v); });
            };
            auto [getInterval, setInterval] = flag(&P::editAsInterval);
            auto [getPeriod, setPeriod] = flag(&P::editAsPeriod);
            c.procedure<P>("УстановитьПериод", "SetPeriod", 1, 2,
                           [](P& p, Interpreter&, Args a) {
                               p.begin = dateArg(a, 0);
                               p.end = given(a, 1) ? dateArg(a, 1) : DateTime();
                           })
                .function<P>("ПолучитьДатуНачала", "GetDateFrom", 0, 0,
                             [](P& p, Interpreter&, Args) { return Value::date(p.begin); })
                .function<P>("ПолучитьДатуОкончания", "GetDateTo", 0, 0,
                             [](P& p, Interpreter&, Args) { return Value::date(p.end); })
                .function<P>("Редактировать", "Edit", 0, 0,
                             [](P& p, Interpreter& in, Args) {
                                 auto chosen =
                                     Dialogs(in).period(U"НастройкаПериода", p.begin, p.end);
                                 if (!chosen) return Value::boolean(false);
                                 p.begin = chosen->begin;
                                 p.end = chosen->end;
                                 return Value::boolean(true);
                             })
                .property<P>("РедактироватьКакИнтервал", "EditAsInterval", getInterval, setInterval)
                .property<P>("РедактироватьКакПериод", "EditAsPeriod", getPeriod, setPeriod);
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    DateTime begin, end;
    bool editAsInterval = true;
    bool editAsPeriod = true;
};

// СтандартныйПериод: two dates and the variant they were chosen as. Only the
// arbitrary period is kept; the computed variants are not modelled.
class StandardPeriod : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("СтандартныйПериод", "StandardPeriod");
        static bool described = [] {
            using S = StandardPeriod;
            c.property<S>(
                 "ДатаНачала", "StartDate", [](S& s) { return Value::date(s.begin); },
                 [](S& s, const Value& v) { s.begin = dateProperty(v).asDate(); })
                .property<S>(
                    "ДатаОкончания", "EndDate", [](S& s) { return Value::date(s.end); },
                    [](S& s, const Value& v) { s.end = dateProperty(v).asDate(); })
                .property<S>(
                    "Вариант", "Variant",
                    [](S&) { return enumMember(kVariants, U"ПроизвольныйПериод"); },
                    [](S&, const Value& v) {
                        if (!isEnumValue(v, U"ПроизвольныйПериод")) raise("Несоответствие типов");
                    });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool sameAs(const Object& other) const override {
        auto* o = dynamic_cast<const StandardPeriod*>(&other);
        return o && o->begin == begin && o->end == end;
    }
    size_t identityHash() const override {
        return std::hash<int64_t>()(begin.seconds() * 31 + end.seconds());
    }

    static Value make(DateTime begin, DateTime end) {
        auto p = std::make_shared<StandardPeriod>();
        p->begin = begin;
        p->end = end;
        return Value::object(std::move(p));
    }

    DateTime begin, end;
};

StandardPeriod& periodOf(const Value& v) {
    auto* p = v.isObject() ? dynamic_cast<StandardPeriod*>(v.asObject().get()) : nullptr;
    if (!p) raise("Несоответствие типов");
    return *p;
}

// ДиалогРедактированияСтандартногоПериода: edits a copy of Период and puts
// it back when the person confirms.
class StandardPeriodDialog : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ДиалогРедактированияСтандартногоПериода", "StandardPeriodEditDialog");
        static bool described = [] {
            using D = StandardPeriodDialog;
            c.property<D>(
                 "Период", "Period", [](D& d) { return d.period; },
                 [](D& d, const Value& v) {
                     StandardPeriod& p = periodOf(v);
                     d.period = StandardPeriod::make(p.begin, p.end);
                 })
                .function<D>("Редактировать", "Edit", 0, 0,
                             [](D& d, Interpreter& in, Args) {
                                 return Value::boolean(!d.edit(in, U"Редактировать").isUndefined());
                             })
                .procedure<D>("Показать", "Show", 0, 1, [](D& d, Interpreter& in, Args a) {
                    Value chosen = d.edit(in, U"Показать");
                    notifyLater(in, a.empty() ? Value() : a[0], chosen);
                });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    // The period chosen (and now held), or Неопределено when cancelled.
    Value edit(Interpreter& in, const Str& method) {
        (void)method;
        StandardPeriod& p = periodOf(period);
        auto chosen =
            Dialogs(in).period(U"ДиалогРедактированияСтандартногоПериода", p.begin, p.end);
        if (!chosen) return Value();
        period = StandardPeriod::make(chosen->begin, chosen->end);
        return StandardPeriod::make(chosen->begin, chosen->end);
    }

    Value period = StandardPeriod::make({}, {});
};

} // namespace

void registerPeriodObjects(Interpreter& in) {
    in.globals().addType(PeriodSettings::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<PeriodSettings>());
    });
    if (!generationHas(in, "СтандартныйПериод")) return;
    defineEnum(in, {kVariants,
                    "StandardPeriodVariant",
                    kVariants,
                    "StandardPeriodVariant",
                    {{"ПроизвольныйПериод", "Custom"}}});
    in.globals().addType(StandardPeriod::cls().type(), [](Interpreter&, Args a) {
        if (a.size() > 2) raise("Слишком много фактических параметров");
        if (a.size() == 1 && !isEnumValue(a[0], U"ПроизвольныйПериод")) badArgument(0);
        if (a.size() == 2) return StandardPeriod::make(dateArg(a, 0), dateArg(a, 1));
        return StandardPeriod::make({}, {});
    });
    in.globals().addType(StandardPeriodDialog::cls().type(), [](Interpreter&, Args) {
        return Value::object(std::make_shared<StandardPeriodDialog>());
    });
}

} // namespace bsl::ui
