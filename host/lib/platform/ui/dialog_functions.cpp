// The dialogs as global functions of the built-in language.
#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "bsl/stdlib/system_enums.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/notifications.h"
#include "platform/ui/registration_parts.h"

namespace bsl::ui {
namespace {

const char* kModes = "РежимДиалогаВопрос";
const char* kCodes = "КодВозвратаДиалога";
const char* kDateParts = "ЧастиДаты";

// The buttons of a question: their captions and what pressing each returns.
struct Buttons {
    std::vector<Str> captions;
    std::vector<Value> results;
};

Buttons buttonsOf(const Value& v, size_t argumentIndex) {
    struct Mode {
        const char32_t* name;
        std::vector<const char32_t*> codes;
    };
    static const Mode modes[] = {
        {U"ДаНет", {U"Да", U"Нет"}},
        {U"ДаНетОтмена", {U"Да", U"Нет", U"Отмена"}},
        {U"ОК", {U"ОК"}},
        {U"ОКОтмена", {U"ОК", U"Отмена"}},
        {U"ПовторитьОтмена", {U"Повторить", U"Отмена"}},
        {U"ПрерватьПовторитьПропустить", {U"Прервать", U"Повторить", U"Пропустить"}},
    };
    Buttons b;
    for (const Mode& m : modes)
        if (isEnumValue(v, m.name)) {
            for (const char32_t* code : m.codes) {
                b.captions.emplace_back(code);
                b.results.push_back(enumMember(kCodes, code));
            }
            return b;
        }
    if (v.isObject())
        if (auto* list = dynamic_cast<ValueListObject*>(v.asObject().get())) {
            for (const auto& item : list->items) {
                b.captions.push_back(item->presentation());
                b.results.push_back(item->value);
            }
            if (!b.captions.empty()) return b;
            raise("Недопустимое значение параметра номер '" + std::to_string(argumentIndex + 1) +
                  "'");
        }
    badArgument(argumentIndex);
}

std::optional<Str> titleArg(Args a, size_t i) {
    if (!given(a, i)) return std::nullopt;
    return strArg(a, i);
}

int timeoutArg(Args a, size_t i) {
    if (!given(a, i)) return 0;
    int64_t t = intArg(a, i);
    return t < 0 ? 0 : static_cast<int>(std::min<int64_t>(t, 1 << 30));
}

// Вопрос / ПоказатьВопрос from `first` on: text, buttons, timeout, default
// button, title. The value the script gets back.
Value askQuestion(Interpreter& in, const Str& name, Args a, size_t first) {
    Buttons b = buttonsOf(a.size() > first + 1 ? a[first + 1] : Value(), first + 1);
    std::optional<size_t> defaultButton;
    if (given(a, first + 3))
        for (size_t i = 0; i < b.results.size(); ++i)
            if (valuesEqual(b.results[i], a[first + 3])) defaultButton = i;
    auto pressed = Dialogs(in).question(name, strArg(a, first), b.captions, defaultButton,
                                        timeoutArg(a, first + 2), titleArg(a, first + 4));
    return pressed ? b.results[*pressed] : enumMember(kCodes, U"Таймаут");
}

DateParts datePartsArg(Args a, size_t i) {
    if (!given(a, i)) return DateParts::Date;
    if (isEnumValue(a[i], U"Дата")) return DateParts::Date;
    if (isEnumValue(a[i], U"Время")) return DateParts::Time;
    if (isEnumValue(a[i], U"ДатаВремя")) return DateParts::DateTime;
    badArgument(i);
}

Decimal numberOr0(const Value& v) {
    return v.isNumber() ? v.asNumber() : Decimal(0);
}

DateTime dateOrEmpty(const Value& v) {
    return v.isDate() ? v.asDate() : DateTime();
}

Str stringOrPresentation(const Value& v) {
    return v.isUndefined() ? Str() : presentation(v);
}

// The input boxes read the initial value from argument `at` and give the
// entered value, or Неопределено when the person cancels.
Value inputString(Interpreter& in, const Str& name, Args a, size_t at) {
    auto s = Dialogs(in).inputString(name, strArg(a, at + 1), stringOrPresentation(a[at]),
                                     given(a, at + 2) ? static_cast<int>(intArg(a, at + 2)) : 0,
                                     given(a, at + 3) && toBoolean(a[at + 3]));
    return s ? Value::string(*s) : Value();
}

Value inputNumber(Interpreter& in, const Str& name, Args a, size_t at) {
    auto n = Dialogs(in).inputNumber(name, strArg(a, at + 1), numberOr0(a[at]),
                                     given(a, at + 2) ? static_cast<int>(intArg(a, at + 2)) : 0,
                                     given(a, at + 3) ? static_cast<int>(intArg(a, at + 3)) : 0);
    return n ? Value::number(*n) : Value();
}

Value inputDate(Interpreter& in, const Str& name, Args a, size_t at) {
    auto d =
        Dialogs(in).inputDate(name, strArg(a, at + 1), dateOrEmpty(a[at]), datePartsArg(a, at + 2));
    return d ? Value::date(*d) : Value();
}

using Input = Value (*)(Interpreter&, const Str&, Args, size_t);

// ВвестиСтроку and its kin: the entered value goes back into the caller's
// variable (the first argument); Истина when entered, Ложь when cancelled.
void defineModalInput(Interpreter& in, const char* ru, const char* en, int maxArgs, Input input) {
    Str name = u(ru);
    defineFunction(
        in, ru, en, 1, maxArgs,
        [name, input](Interpreter& i, Args a) {
            Value v = input(i, name, a, 0);
            if (v.isUndefined()) return Value::boolean(false);
            a[0] = v;
            return Value::boolean(true);
        },
        1u);
}

// ПоказатьВводСтроки and its kin: the notification gets the value entered or
// Неопределено.
void defineShownInput(Interpreter& in, const char* ru, const char* en, int maxArgs, Input input) {
    Str name = u(ru);
    defineProcedure(in, ru, en, 2, maxArgs, [name, input](Interpreter& i, Args a) {
        Dialogs(i).requireClient(name);
        requireNotifyDescription(a[0], 0);
        Value v = input(i, name, a, 1);
        notifyLater(i, a[0], v);
    });
}

} // namespace

bool generationHas(Interpreter& in, const char* nameRu) {
    return hasGlobalName(in.generation(), foldName(u(nameRu)));
}

void registerDialogFunctions(Interpreter& in) {
    defineEnum(in, {kModes,
                    "QuestionDialogMode",
                    kModes,
                    "QuestionDialogMode",
                    {{"ДаНет", "YesNo"},
                     {"ДаНетОтмена", "YesNoCancel"},
                     {"ОК", "OK"},
                     {"ОКОтмена", "OKCancel"},
                     {"ПовторитьОтмена", "RetryCancel"},
                     {"ПрерватьПовторитьПропустить", "AbortRetryIgnore"}}});
    defineEnum(in, {kCodes,
                    "DialogReturnCode",
                    kCodes,
                    "DialogReturnCode",
                    {{"Да", "Yes"},
                     {"Нет", "No"},
                     {"ОК", "OK"},
                     {"Отмена", "Cancel"},
                     {"Повторить", "Retry"},
                     {"Прервать", "Abort"},
                     {"Пропустить", "Ignore"},
                     {"Таймаут", "Timeout"}}});
    defineEnum(in, {kDateParts,
                    "DateFractions",
                    kDateParts,
                    "DateFractions",
                    {{"Дата", "Date"}, {"Время", "Time"}, {"ДатаВремя", "DateTime"}}});

    defineFunction(in, "Вопрос", "DoQueryBox", 2, 6,
                   [](Interpreter& i, Args a) { return askQuestion(i, U"Вопрос", a, 0); });
    defineProcedure(in, "ПоказатьВопрос", "ShowQueryBox", 3, 7, [](Interpreter& i, Args a) {
        Dialogs(i).requireClient(U"ПоказатьВопрос");
        requireNotifyDescription(a[0], 0);
        Value answer = askQuestion(i, U"ПоказатьВопрос", a, 1);
        notifyLater(i, a[0], answer);
    });
    defineProcedure(in, "Предупреждение", "DoMessageBox", 1, 3, [](Interpreter& i, Args a) {
        Dialogs(i).warning(U"Предупреждение", strArg(a, 0), timeoutArg(a, 1), titleArg(a, 2));
    });
    defineProcedure(in, "ПоказатьПредупреждение", "ShowMessageBox", 2, 4,
                    [](Interpreter& i, Args a) {
                        requireNotifyDescription(a[0], 0);
                        Dialogs(i).warning(U"ПоказатьПредупреждение", strArg(a, 1),
                                           timeoutArg(a, 2), titleArg(a, 3));
                        notifyLater(i, a[0], Value());
                    });
    defineProcedure(in, "Состояние", "Status", 0, 4,
                    [](Interpreter& i, Args a) { Dialogs(i).state(strArg(a, 0)); });

    defineModalInput(in, "ВвестиСтроку", "InputString", 4, inputString);
    defineModalInput(in, "ВвестиЧисло", "InputNumber", 4, inputNumber);
    defineModalInput(in, "ВвестиДату", "InputDate", 3, inputDate);
    defineShownInput(in, "ПоказатьВводСтроки", "ShowInputString", 5, inputString);
    defineShownInput(in, "ПоказатьВводЧисла", "ShowInputNumber", 5, inputNumber);
    defineShownInput(in, "ПоказатьВводДаты", "ShowInputDate", 4, inputDate);

    defineProcedure(
        in, "ВыполнитьОбработкуОповещения", "ExecuteNotifyProcessing", 1, 2,
        [](Interpreter& i, Args a) { runNotification(i, a[0], a.size() > 1 ? a[1] : Value()); });
    if (generationHas(in, "ОписаниеОповещения"))
        in.globals().addType(NotifyDescription::cls().type(), [](Interpreter&, Args a) {
            if (a.size() < 2) raise("Недостаточно фактических параметров");
            if (a.size() > 5) raise("Слишком много фактических параметров");
            if (!a[1].isObject() || !dynamic_cast<ProcedureHost*>(a[1].asObject().get()))
                badArgument(1);
            auto d = std::make_shared<NotifyDescription>();
            d->procedureName = strArg(a, 0);
            d->module = a[1];
            d->additionalParameters = a.size() > 2 ? a[2] : Value();
            return Value::object(std::move(d));
        });
}

} // namespace bsl::ui
