// One module text compiled for one side of a split: methods here, methods on
// the other side reached through the instance's remote call, methods compiled
// out, methods without the context, global names the side does not see.
#include <gtest/gtest.h>

#include <unordered_set>

#include "bsl/core/conversions.h"
#include "bsl/lang/interpreter.h"

namespace bsl::test {
namespace {

// A side that keeps &НаКлиенте here, reaches &НаСервере and
// &НаСервереБезКонтекста on the other side, and lacks &Локально (a stand-in
// directive name would not parse, so the known ones are reused:
// &НаКлиентеНаСервереБезКонтекста is here without the context, and
// &НаКлиентеНаСервере is compiled out).
MethodPlacement testPlacement(const std::vector<Str>& directives) {
    MethodPlacement p;
    for (const Str& d : directives) {
        if (d == foldName(U"НаСервере")) p.local = false;
        if (d == foldName(U"НаСервереБезКонтекста")) p.local = p.context = false;
        if (d == foldName(U"НаКлиентеНаСервереБезКонтекста")) p.context = false;
        if (d == foldName(U"НаКлиентеНаСервере")) p.present = false;
    }
    return p;
}

class Counter : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ТестовыйКонтекст", "TestContext");
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        if (folded != foldName(U"Сумма")) return false;
        out = sum;
        return true;
    }
    bool setDynamic(const Str& folded, const Value& v) override {
        if (folded != foldName(U"Сумма")) return false;
        sum = v;
        return true;
    }
    const MethodDef* findDynamicMethod(const Str&) override { return nullptr; }
    Value sum = Value::number(0);
};

class SplitModule : public ::testing::Test {
protected:
    SplitModule() {
        in.services().provide(messagesTo([this](const Str& t) { lines.push_back(toUtf8(t)); }));
        registerStandardLibrary(in);
    }

    CompileOptions options() const {
        CompileOptions o;
        o.contexts.push_back(ContextShape(Counter::cls()).addProperty(U"Сумма"));
        o.placeMethod = testPlacement;
        o.hiddenGlobals = std::make_shared<std::unordered_set<Str>>(
            std::unordered_set<Str>{foldName(U"ТаблицаЗначений"), foldName(U"СтрДлина")});
        return o;
    }
    std::shared_ptr<ModuleInstance> load(const char* source, CompileOptions o) {
        auto module = in.compile(fromUtf8(source), U"Форма", std::move(o));
        return in.instantiate(module, {std::make_shared<Counter>()});
    }
    std::string compileError(const char* source) {
        try {
            in.compile(fromUtf8(source), U"Форма", options());
        } catch (const ScriptError& e) {
            return toUtf8(e.text());
        }
        return {};
    }

    Interpreter in;
    std::vector<std::string> lines;
};

struct Refusal {
    const char* name;
    const char* source;
    const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class SplitRefusals : public SplitModule, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SplitRefusals, DoNotCompile) {
    EXPECT_EQ(compileError(GetParam().source), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SplitRefusals,
    ::testing::Values(
        Refusal{"CompiledOutMethod",
                "&НаКлиентеНаСервере\nПроцедура Там()\nКонецПроцедуры\n"
                "&НаКлиенте\nПроцедура Здесь()\n Там();\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (Там)"},
        Refusal{"ContextPropertyWithoutContext",
                "&НаКлиентеНаСервереБезКонтекста\nПроцедура П()\n Сообщить(Сумма);\nКонецПроцедуры",
                "Переменная не определена (Сумма)"},
        Refusal{"ModuleVariableWithoutContext",
                "&НаКлиенте\nПерем Счет;\n&НаКлиентеНаСервереБезКонтекста\nПроцедура П()\n "
                "Сообщить(Счет);\nКонецПроцедуры",
                "Переменная не определена (Счет)"},
        Refusal{"ContextMethodFromNoContext",
                "&НаКлиенте\nПроцедура СКонтекстом()\nКонецПроцедуры\n"
                "&НаКлиентеНаСервереБезКонтекста\nПроцедура П()\n СКонтекстом();\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (СКонтекстом)"},
        Refusal{"RemoteContextMethodFromNoContext",
                "&НаСервере\nПроцедура НаСервере()\nКонецПроцедуры\n"
                "&НаКлиентеНаСервереБезКонтекста\nПроцедура П()\n НаСервере();\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (НаСервере)"},
        Refusal{"CompiledOutVariable",
                "&НаКлиентеНаСервере\nПерем Там;\n&НаКлиенте\nПроцедура П()\n "
                "Сообщить(Там);\nКонецПроцедуры",
                "Переменная не определена (Там)"},
        Refusal{"OtherSideVariable",
                "&НаСервере\nПерем Там;\n&НаКлиенте\nПроцедура П()\n "
                "Сообщить(Там);\nКонецПроцедуры",
                "Переменная не определена (Там)"},
        Refusal{"HiddenGlobalFunction",
                "&НаКлиенте\nПроцедура П()\n Сообщить(СтрДлина(\"а\"));\nКонецПроцедуры",
                "Процедура или функция с указанным именем не определена (СтрДлина)"},
        Refusal{"SameNameOnBothSides",
                "&НаКлиентеНаСервере\nПроцедура П()\nКонецПроцедуры\n&НаКлиенте\nПроцедура "
                "П()\nКонецПроцедуры",
                "Процедура или функция с указанным именем уже определена (П)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SplitModule, OtherSideBodiesAreSkippedAndRemoteCallsCarryArgumentsBothWays) {
    // The server body names what the client does not have; it is not compiled here.
    auto instance = load("&НаСервере\n"
                         "Функция Удвоить(Число, Знач Копия, Шаг = 5) Экспорт\n"
                         " Т = Новый ТаблицаЗначений; НеизвестнаяФункция(Т);\n"
                         "КонецФункции\n"
                         "&НаКлиенте\n"
                         "Процедура Старт() Экспорт\n"
                         " А = 2; Б = 3;\n"
                         " Сообщить(Удвоить(А, Б));\n"
                         " Сообщить(\"\" + А + \" \" + Б);\n"
                         "КонецПроцедуры",
                         options());
    std::vector<std::string> seen;
    instance->setRemoteCall([&](const Str& name, std::vector<Value>& args) {
        seen.push_back(toUtf8(name) + "/" + std::to_string(args.size()) + "/" +
                       toUtf8(presentation(args[2])));
        args[0] = Value::number(20); // by reference: back to А
        args[1] = Value::number(30); // Знач: the caller's Б stays
        return Value::string(U"готово");
    });
    std::vector<Value> none;
    in.call(*instance, U"Старт", none);
    EXPECT_EQ(seen, (std::vector<std::string>{"Удвоить/3/5"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"готово", "20 3"}));

    // The host's own call of a remote method goes the same way.
    std::vector<Value> args{Value::number(1), Value::number(2), Value::number(3)};
    EXPECT_EQ(toUtf8(presentation(in.call(*instance, U"Удвоить", args))), "готово");
    EXPECT_EQ(seen.back(), "Удвоить/3/3");
}

TEST_F(SplitModule, RemoteCallWithoutAHandlerIsAHostFault) {
    auto instance = load("&НаСервере\nПроцедура Там()\nКонецПроцедуры\n"
                         "&НаКлиенте\nПроцедура Здесь() Экспорт\n Там();\nКонецПроцедуры",
                         options());
    std::vector<Value> none;
    EXPECT_THROW(in.call(*instance, U"Здесь", none), std::logic_error);
}

TEST_F(SplitModule, HiddenTypeIsUnknownWhenItRuns) {
    auto instance =
        load("&НаКлиенте\nПроцедура Прямо() Экспорт\n Т = Новый ТаблицаЗначений;\n"
             "КонецПроцедуры\n"
             "&НаКлиенте\nПроцедура ПоИмени() Экспорт\n Т = Новый(\"ТаблицаЗначений\");\n"
             "КонецПроцедуры",
             options());
    for (const char32_t* name : {U"Прямо", U"ПоИмени"}) {
        std::vector<Value> none;
        try {
            in.call(*instance, name, none);
            ADD_FAILURE() << toUtf8(name) << " made the hidden type";
        } catch (const ScriptError& e) {
            EXPECT_EQ(toUtf8(e.text()), "Тип не определен (ТаблицаЗначений)") << toUtf8(name);
        }
    }
    // Another module of the same interpreter still has it.
    auto plain = in.compile(U"Т = Новый ТаблицаЗначений; Сообщить(СтрДлина(\"аб\"));", U"Другой");
    in.run(*in.instantiate(plain));
    EXPECT_EQ(lines, (std::vector<std::string>{"2"}));
}

TEST_F(SplitModule, NoContextMethodsCallEachOtherAndTheBodyMayBeLeftOut) {
    CompileOptions o = options();
    o.compileBody = false;
    auto instance =
        load("&НаКлиентеНаСервереБезКонтекста\nФункция Два()\n Возврат 2;\nКонецФункции\n"
             "&НаКлиентеНаСервереБезКонтекста\nФункция Четыре() Экспорт\n Возврат Два() * "
             "Два();\nКонецФункции\n"
             "Сообщить(НеизвестнаяПеременная);",
             o);
    in.run(*instance); // the body belongs to the other side: nothing runs
    std::vector<Value> none;
    EXPECT_EQ(toUtf8(presentation(in.call(*instance, U"Четыре", none))), "4");
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace bsl::test
