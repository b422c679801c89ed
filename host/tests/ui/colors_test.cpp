// Цвет, WebЦвета and the [r, g, b] form labels are recorded with.
#include <gtest/gtest.h>

#include "platform/ui/colors.h"
#include "platform/ui/register_ui.h"
#include "session_fixture.h"

namespace bsl::test {
namespace {

class Colors : public testing::TestWithParam<SessionCase> {};
TEST_P(Colors, Run) {
    expectCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Colors, testing::Values(
    SessionCase{"Absolute",
        "Ц = Новый Цвет(255, 0, 128);\n"
        "Сообщить(\"\" + Ц.Красный + \",\" + Ц.Зеленый + \",\" + Ц.Синий);\n"
        "Сообщить(Ц.Вид = ВидЦвета.Абсолютный);",
        R"([])",
        R"([{"event":"message","text":"255,0,128"},{"event":"message","text":"Да"}])"},
    SessionCase{"Automatic",
        "Ц = Новый Цвет;\n"
        "Сообщить(Ц.Красный);\n"
        "Сообщить(Ц.Вид = ВидЦвета.АвтоЦвет);",
        R"([])",
        R"([{"event":"message","text":"-1"},{"event":"message","text":"Да"}])"},
    SessionCase{"WebColours",
        "Сообщить(\"\" + WebЦвета.Зеленый.Красный + \",\" + WebЦвета.Зеленый.Зеленый + \",\" + WebЦвета.Зеленый.Синий);\n"
        "Сообщить(WebЦвета.Красный.Красный);\n"
        "Сообщить(WebColors.Blue.B);\n"
        "Сообщить(WebЦвета.Белый.Вид = ВидЦвета.WebЦвет);",
        R"([])",
        R"([{"event":"message","text":"0,128,0"},{"event":"message","text":"255"},
            {"event":"message","text":"255"},{"event":"message","text":"Да"}])"},
    // Colours compare as values (assumed): the same kind and RGB are equal.
    SessionCase{"EqualByValue",
        "Сообщить(Новый Цвет(0, 128, 0) = Новый Цвет(0, 128, 0));\n"
        "Сообщить(Новый Цвет(0, 128, 0) = Новый Цвет(0, 128, 1));\n"
        "Сообщить(WebЦвета.Зеленый = WebЦвета.Зеленый);",
        R"([])",
        R"([{"event":"message","text":"Да"},{"event":"message","text":"Нет"},
            {"event":"message","text":"Да"}])"},
    SessionCase{"ComponentPastRange", "Ц = Новый Цвет(0, 256, 0);", R"([])", R"([])",
        "Недопустимое значение параметра номер '2'"},
    SessionCase{"NegativeComponent", "Ц = Новый Цвет(-1, 0, 0);", R"([])", R"([])",
        "Недопустимое значение параметра номер '1'"},
    SessionCase{"TwoComponents", "Ц = Новый Цвет(1, 2);", R"([])", R"([])",
        "Недостаточно фактических параметров"},
    SessionCase{"UnknownWebColour", "Ц = WebЦвета.Небесный;", R"([])", R"([])",
        "Поле объекта не обнаружено (Небесный)"}));
// clang-format on

TEST(Colors, ToJson) {
    Interpreter in;
    registerStandardLibrary(in);
    ui::registerUserInterface(in);
    auto m = in.instantiate(in.compile(U"Перем Красный, Авто, Веб;\n"
                                       U"Красный = Новый Цвет(255, 0, 0);\n"
                                       U"Авто = Новый Цвет;\n"
                                       U"Веб = WebЦвета.Зеленый;",
                                       U"Тест"));
    in.run(*m);
    const Module& module = m->module();
    auto var = [&](const char32_t* name) {
        return m->variable(static_cast<size_t>(module.findVariable(foldName(name))));
    };
    EXPECT_EQ(ui::colorToJson(var(U"Красный")), nlohmann::json::parse("[255,0,0]"));
    EXPECT_EQ(ui::colorToJson(var(U"Веб")), nlohmann::json::parse("[0,128,0]"));
    EXPECT_EQ(ui::colorToJson(var(U"Авто")), nullptr);
    EXPECT_EQ(ui::colorToJson(Value()), nullptr);
    EXPECT_THROW(ui::colorToJson(Value::string(U"красный")), ScriptError);
}

} // namespace
} // namespace bsl::test
