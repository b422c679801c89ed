// Compiled modules and their running instances: one compiled form module,
// many open forms, each with its own variables and its own form object.
#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_map>

#include "bsl/core/conversions.h"
#include "bsl/lang/interpreter.h"

namespace bsl::test {
namespace {

// A form as the forms layer would give it: class members (Заголовок,
// Закрыть), attributes only the instance knows and one method of its own.
class TestForm : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("ТестоваяФорма", "TestForm");
        static bool described = [] {
            c.property<TestForm>(
                 "Заголовок", "Title", [](TestForm& f) { return Value::string(f.title); },
                 [](TestForm& f, const Value& v) { f.title = bsl::presentation(v); })
                .procedure<TestForm>("Закрыть", "Close", 0, 0,
                                     [](TestForm& f, Interpreter&, Args) { f.closed = true; });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }

    bool getDynamic(const Str& folded, Value& out) override {
        auto it = attributes.find(folded);
        if (it == attributes.end()) return false;
        out = it->second;
        return true;
    }
    bool setDynamic(const Str& folded, const Value& value) override {
        auto it = attributes.find(folded);
        if (it == attributes.end()) return false;
        it->second = value;
        return true;
    }
    const MethodDef* findDynamicMethod(const Str& folded) override {
        return folded == foldName(U"Удвоить") ? &doubleSum_ : nullptr;
    }

    Str title;
    bool closed = false;
    std::unordered_map<Str, Value> attributes{{foldName(U"Сумма"), Value::number(0)}};

private:
    MethodDef doubleSum_{U"Удвоить", U"", 0, 0, false, 0, [](Object& o, Interpreter&, Args) {
                             auto& f = static_cast<TestForm&>(o);
                             Value& sum = f.attributes[foldName(U"Сумма")];
                             sum = Value::number(sum.asNumber() * Decimal(2));
                             return Value();
                         }};
};

// What a form module is compiled against: the form's class, its attribute
// and its own method.
ContextShape formShape() {
    ContextShape shape(TestForm::cls());
    shape.addProperty(U"Сумма").addMethod(U"Удвоить");
    return shape;
}

class ModuleInstances : public ::testing::Test {
protected:
    ModuleInstances() {
        in.services().provide(messagesTo([this](const Str& t) { lines_.push_back(toUtf8(t)); }));
        registerStandardLibrary(in);
    }

    std::shared_ptr<const Module> compile(const char* source, CompileOptions options = {}) {
        return in.compile(fromUtf8(source), U"Модуль", std::move(options));
    }
    Value call(ModuleInstance& instance, const char* name, std::vector<Value> args = {}) {
        return in.call(instance, fromUtf8(name), args);
    }
    // What Сообщить printed since the last look, one line each.
    std::string output() {
        std::string out;
        for (size_t i = 0; i < lines_.size(); ++i)
            out += (i ? "\n" : "") + lines_[i];
        lines_.clear();
        return out;
    }

    Interpreter in;

private:
    std::vector<std::string> lines_;
};

TEST_F(ModuleInstances, EachInstanceHasItsOwnVariables) {
    auto module = compile("Перем Счет;\n"
                          "Процедура Плюс() Экспорт Счет = Счет + 1; Сообщить(Счет); "
                          "КонецПроцедуры\n"
                          "Счет = 0;");
    auto first = in.instantiate(module);
    auto second = in.instantiate(module);
    in.run(*first);
    in.run(*second);
    call(*first, "Плюс");
    call(*first, "Плюс");
    call(*second, "Плюс");
    EXPECT_EQ(output(), "1\n2\n1");
    EXPECT_EQ(first->module().findVariable(foldName(U"Счет")), 0);
}

TEST_F(ModuleInstances, ContextMembersResolveAgainstTheBoundObject) {
    CompileOptions options;
    options.contexts.push_back(formShape());
    auto module = compile("Процедура Открыть(Имя) Экспорт\n"
                          "  Заголовок = Имя; Сумма = Сумма + СтрДлина(Имя); Удвоить();\n"
                          "  Сообщить(Заголовок + \" \" + Сумма);\n"
                          "  Если Сумма > 5 Тогда Закрыть(); КонецЕсли;\n"
                          "КонецПроцедуры",
                          options);
    auto formA = std::make_shared<TestForm>();
    auto formB = std::make_shared<TestForm>();
    auto a = in.instantiate(module, {formA});
    auto b = in.instantiate(module, {formB});
    call(*a, "Открыть", {Value::string(U"аб")});
    call(*b, "Открыть", {Value::string(U"абвг")});
    EXPECT_EQ(output(), "аб 4\nабвг 8");
    EXPECT_EQ(formA->title, U"аб");
    EXPECT_EQ(formB->title, U"абвг");
    EXPECT_FALSE(formA->closed);
    EXPECT_TRUE(formB->closed);
}

TEST_F(ModuleInstances, CompiledCodeKeepsNoContextObjectAlive) {
    CompileOptions options;
    options.contexts.push_back(formShape());
    auto module = compile("Заголовок = \"x\";", options);
    std::weak_ptr<TestForm> watched;
    {
        auto form = std::make_shared<TestForm>();
        watched = form;
        auto instance = in.instantiate(module, {form});
        in.run(*instance);
        EXPECT_EQ(form->title, U"x");
    }
    EXPECT_TRUE(watched.expired());
    auto again = std::make_shared<TestForm>();
    in.run(*in.instantiate(module, {again}));
    EXPECT_EQ(again->title, U"x");
}

TEST_F(ModuleInstances, NamesOutsideTheShapeAreCompileErrors) {
    CompileOptions options;
    options.contexts.push_back(formShape());
    try {
        compile("Сообщить(Итог);", options);
        FAIL() << "compiled";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()), "Переменная не определена (Итог)");
    }
    try {
        compile("Обновить();", options);
        FAIL() << "compiled";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()),
                  "Процедура или функция с указанным именем не определена (Обновить)");
    }
}

TEST_F(ModuleInstances, RefusesContextsThatDoNotFit) {
    CompileOptions options;
    options.contexts.push_back(formShape());
    auto module = compile("Заголовок = 1;", options);
    EXPECT_THROW(in.instantiate(module), std::invalid_argument);
    EXPECT_THROW(in.instantiate(module, {nullptr}), std::invalid_argument);
    class Other : public Object {
        const ClassInfo& classInfo() const override {
            static ClassInfo c("Другое", "Other");
            return c;
        }
    };
    EXPECT_THROW(in.instantiate(module, {std::make_shared<Other>()}), std::invalid_argument);

    Interpreter other;
    registerStandardLibrary(other);
    EXPECT_THROW(other.instantiate(module, {std::make_shared<TestForm>()}), std::invalid_argument);
}

// A form made by Новый with the given title.
Constructor formTitled(const char* title) {
    return [title](Interpreter&, Args) {
        auto form = std::make_shared<TestForm>();
        form->title = fromUtf8(title);
        return Value::object(form);
    };
}

TEST_F(ModuleInstances, NewFindsTypesRegisteredAfterCompiling) {
    auto module = compile("Процедура Сделать() Экспорт\n"
                          "  Сообщить(Новый ТестоваяФорма().Заголовок);\n"
                          "  Сообщить(Новый(\"TestForm\").Заголовок);\n"
                          "КонецПроцедуры");
    auto instance = in.instantiate(module);
    try {
        call(*instance, "Сделать");
        FAIL() << "made a type nobody registered";
    } catch (const ScriptError& e) {
        EXPECT_EQ(toUtf8(e.text()), "Тип не определен (ТестоваяФорма)");
        EXPECT_EQ(e.line(), 2);
    }
    in.globals().addType(TestForm::cls().type(), formTitled("первый"));
    call(*instance, "Сделать");
    EXPECT_EQ(output(), "первый\nпервый");
    // the call site's look-up is redone once the global context changes
    in.globals().addType(TestForm::cls().type(), formTitled("второй"));
    call(*instance, "Сделать");
    EXPECT_EQ(output(), "второй\nвторой");
}

} // namespace
} // namespace bsl::test
