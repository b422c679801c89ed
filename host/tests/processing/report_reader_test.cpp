// A 7.7 report's source folder: the example read whole, and spoilt copies,
// one fault each, refused with their file, line and reason.
#include <algorithm>

#include <gtest/gtest.h>

#include "example_copy.h"
#include "platform/processing/processing.h"
#include "platform/processing/report.h"

namespace fs = std::filesystem;
using namespace bsl::processing;
using namespace processing_test;

namespace {

const FormElement* control(const Form& f, const std::string& name) {
    for (const auto& e : f.elements)
        if (e.name == name) return &e;
    return nullptr;
}

const FormAttribute* attribute(const Form& f, const std::string& name) {
    for (const auto& a : f.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

TEST(ReportExample, ReadWhole) {
    const Report r = readReport(fs::u8path(EXAMPLE_REPORT));
    EXPECT_EQ(r.name, "Пример");
    EXPECT_EQ(r.description, "Пример отчета: все элементы диалога и их события.\n");
    const Form& d = r.dialog;
    EXPECT_EQ(d.kind, FormKind::Dialog);
    EXPECT_EQ(d.title, " Пример отчета");
    EXPECT_EQ(d.properties.at("Ширина"), "300");
    EXPECT_EQ(d.properties.at("Высота"), "200");
    EXPECT_EQ(d.properties.at("Шрифт"), "MS Sans Serif");
    EXPECT_EQ(d.properties.at("ВысотаШрифта"), "-11");
    EXPECT_EQ(d.properties.at("НаборСимволов"), "204");
    EXPECT_EQ(d.layers, (std::vector<std::string>{"Основной", "Настройки"}));
    EXPECT_NE(d.moduleText.find("Процедура ПриОткрытии()"), std::string::npos);

    // Every control kind, with its layer, position and size.
    std::vector<std::string> kinds;
    for (const auto& e : d.elements)
        if (std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) kinds.push_back(e.kind);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"Кнопка", "Надпись", "Поле", "ПолеСоСписком", "РамкаГруппы",
                                        "Список", "ТаблицаЗначений", "Флажок"}));
    const FormElement* save = control(d, "Сохранить");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->title, "Сохранить");
    EXPECT_EQ(save->properties.at("Формула"), "Назад(1)");
    EXPECT_EQ(save->properties.at("Слой"), "Настройки");
    EXPECT_EQ(save->properties.at("Лево"), "8");
    EXPECT_EQ(save->properties.at("Верх"), "170");
    EXPECT_EQ(save->properties.at("Ширина"), "50");
    EXPECT_EQ(save->properties.at("Высота"), "15");
    // A control without a layer is on the first one.
    EXPECT_EQ(control(d, "ТекстСМС")->properties.at("Слой"), "Основной");
    EXPECT_EQ(control(d, "ТекстСМС")->properties.at("Многострочное"), "1");
    EXPECT_EQ(control(d, "ТекстСМС")->properties.at("ПриИзменении"), "ТекстИзменен()");
    EXPECT_EQ(control(d, "Пароль")->properties.at("МаскаВвода"), "1");

    // The attributes: one per control that edits a value, typed.
    const FormAttribute* login = attribute(d, "Логин");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->type.types, std::vector<std::string>{"xs:string"});
    EXPECT_EQ(login->type.stringLength, 10);
    EXPECT_TRUE(login->type.fixedLength);
    EXPECT_FALSE(attribute(d, "ТекстСМС")->type.fixedLength); // unlimited
    EXPECT_EQ(attribute(d, "Количество")->type.digits, 5);
    EXPECT_EQ(attribute(d, "ДатаОтправки")->type.types, std::vector<std::string>{"xs:dateTime"});
    EXPECT_EQ(attribute(d, "Отложенная")->type.digits, 1);
    EXPECT_EQ(attribute(d, "Канал")->type.types, std::vector<std::string>{"v8:ValueListType"});
    EXPECT_EQ(attribute(d, "Источники")->type.types, std::vector<std::string>{"v8:ValueTable"});
    EXPECT_NE(attribute(d, "СтатусСтрока"), nullptr); // a label showing its attribute
    EXPECT_EQ(attribute(d, "Сохранить"), nullptr);    // buttons are no attributes
}

// A copy of the example report, as <tmp>/Пример.
class ReportCopy {
public:
    ReportCopy() {
        std::string pattern = (fs::temp_directory_path() / "report-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        base_ = pattern;
        dir_ = base_ / fs::u8path("Пример");
        fs::copy(fs::u8path(EXAMPLE_REPORT), dir_, fs::copy_options::recursive);
    }
    ~ReportCopy() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path base_, dir_;
};

struct Case {
    std::string name;
    Mutation mutate;
    std::string file;   // as refused
    std::string marker; // the refused line is the first that holds it; "" for no line
    std::string message;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string dialog = "Dialog.xml";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"UnknownControlKind", replace(dialog, "<Список ", "<Дерево "), dialog, "<Дерево ",
         "неизвестный элемент диалога \"Дерево\""},
        {"UnknownControlAttribute", replace(dialog, "<Флажок Имя", "<Флажок Цвет=\"1\" Имя"),
         // libxml2 gives a start tag the line it ends on
         dialog, "Лево=\"8\" Верх=\"66\"", "нет атрибута \"Цвет\""},
        {"ButtonTakesNoType",
         replace(dialog, "<Кнопка Имя=\"Отмена\"", "<Кнопка Тип=\"Число\" Имя=\"Отмена\""), dialog,
         "<Кнопка Тип", "нет атрибута \"Тип\""},
        {"PositionMissing",
         replace(dialog, "<Список Имя=\"Получатели\" Лево=\"12\"", "<Список Имя=\"Получатели\""),
         dialog, "<Список Имя", "нет атрибута \"Лево\""},
        {"SizeNotANumber",
         replace(dialog, "Ширина=\"100\" Высота=\"46\"", "Ширина=\"сто\" Высота=\"46\""), dialog,
         "Ширина=\"сто\"", "\"Ширина\": не число"},
        {"UnknownLayer",
         replace(dialog, "Слой=\"Настройки\" Лево=\"50\" Верх=\"8\"",
                 "Слой=\"Поиск\" Лево=\"50\" Верх=\"8\""),
         dialog, "Слой=\"Поиск\"", "слой \"Поиск\" не описан"},
        {"RepeatedLayer", replace(dialog, "<Слой Имя=\"Настройки\"/>", "<Слой Имя=\"основной\"/>"),
         dialog, "<Слой Имя=\"основной\"", "основной"},
        {"NoLayers",
         both(replace(dialog, "<Слой Имя=\"Основной\"/>", ""),
              replace(dialog, "<Слой Имя=\"Настройки\"/>", "")),
         dialog, "<Надпись Заголовок=\"Текст\"", "у диалога нет ни одного слоя"},
        {"RepeatedControlName", replace(dialog, "<Поле Имя=\"Пароль\"", "<Поле Имя=\"логин\""),
         dialog, "<Поле Имя=\"логин\"", "логин"},
        {"FieldWithoutName", replace(dialog, "<Поле Имя=\"Количество\" ", "<Поле "), dialog,
         "<Поле Тип=\"Число\"", "у элемента \"Поле\" нет имени"},
        {"UnknownFieldType",
         replace(dialog, "Имя=\"Количество\" Тип=\"Число\"", "Имя=\"Количество\" Тип=\"Деньги\""),
         dialog, "Тип=\"Деньги\"", "тип поля: Строка, Число или Дата"},
        {"PrecisionAboveLength",
         replace(dialog, "Длина=\"5\" Точность=\"0\"", "Длина=\"5\" Точность=\"6\""), dialog,
         "Точность=\"6\"", "неверные длина и точность числа"},
        {"FlagNotOneOrZero", replace(dialog, "МаскаВвода=\"1\"", "МаскаВвода=\"да\""), dialog,
         "МаскаВвода=\"да\"", "\"МаскаВвода\": 1 или 0"},
        {"WindowSizeMissing", replace(dialog, " Ширина=\"300\" Высота=\"200\"", ""), dialog,
         "Шрифт=\"MS", "нет атрибута \"Ширина\""},
        {"WrongRoot",
         both(replace(dialog, "<Диалог ", "<Форма "), replace(dialog, "</Диалог>", "</Форма>")),
         dialog, "Шрифт=\"MS", "корневой элемент должен быть Диалог"},
        {"NoModule", removeFile("Module.txt"), "Module.txt", "", "нет текста модуля"},
        {"ModuleNotUtf8", writeFile("Module.txt", "Перем А;\n\xCF\xF0\xE8\n"), "Module.txt", "",
         ""},
    };
    return all;
}

int lineOf(const std::string& text, const std::string& marker) {
    const auto pos = text.find(marker);
    if (pos == std::string::npos) throw std::runtime_error("marker not found: " + marker);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
}

class MalformedReport : public testing::TestWithParam<Case> {};

TEST_P(MalformedReport, RefusedWithFileLineAndReason) {
    const Case& c = GetParam();
    ReportCopy copy;
    c.mutate(copy.dir());
    const int expectedLine =
        c.marker.empty() ? -1 : lineOf(readAll(at(copy.dir(), c.file)), c.marker);
    try {
        readReport(copy.dir());
        FAIL() << "read without a refusal";
    } catch (const ProcessingError& e) {
        EXPECT_EQ(e.file(), at(copy.dir(), c.file)) << e.what();
        if (expectedLine >= 0) {
            EXPECT_EQ(e.line(), expectedLine) << e.what();
        }
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, MalformedReport, testing::ValuesIn(cases()),
                         [](const auto& p) { return p.param.name; });

} // namespace
