// Value types in both notations: the designer's <Type> and the short
// Russian one of our ordinary form description.
#include "platform/processing/types.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace bsl::processing;

namespace {

std::string typeText(const TypeDescription& t) {
    std::string s;
    for (const auto& n : t.types)
        s += (s.empty() ? "" : "|") + n;
    return s + "/" + std::to_string(t.stringLength) + (t.fixedLength ? "F" : "") + "/" +
           std::to_string(t.digits) + "." + std::to_string(t.fractionDigits) +
           (t.nonNegative ? "+" : "") + "/" + t.dateFractions;
}

// One XML file in a temporary folder, removed afterwards.
class XmlSample {
public:
    explicit XmlSample(const std::string& text) {
        std::string pattern = (fs::temp_directory_path() / "types-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::ofstream(dir_ / "t.xml") << text;
        file_ = std::make_unique<XmlFile>(dir_ / "t.xml");
    }
    ~XmlSample() {
        file_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    XmlSample(const XmlSample&) = delete;
    XmlSample& operator=(const XmlSample&) = delete;
    const XmlFile& file() const { return *file_; }

private:
    fs::path dir_;
    std::unique_ptr<XmlFile> file_;
};

struct ShortCase {
    std::string text;
    std::string expected; // typeText, or the refusal's words
    bool refused = false;
};

TEST(ShortTypeNotation, ReadsEveryFormOrRefusesIt) {
    const std::vector<ShortCase> cases = {
        {"Строка", "xs:string/0/0.0/"},
        {"Строка(20)", "xs:string/20/0.0/"},
        {"Строка(3, Фиксированная)", "xs:string/3F/0.0/"},
        {"Число", "xs:decimal/0/0.0/"},
        {"Число(10)", "xs:decimal/0/10.0/"},
        {"Число(10,2)", "xs:decimal/0/10.2/"},
        {"Число(6, 0, Неотрицательное)", "xs:decimal/0/6.0+/"},
        {"Дата", "xs:dateTime/0/0.0/Date"},
        {"Дата(ДатаВремя)", "xs:dateTime/0/0.0/DateTime"},
        {"Дата(Время)", "xs:dateTime/0/0.0/Time"},
        {"Булево", "xs:boolean/0/0.0/"},
        {"СписокЗначений", "v8:ValueListType/0/0.0/"},
        {"ТаблицаЗначений", "v8:ValueTable/0/0.0/"},
        {"ДеревоЗначений", "v8:ValueTree/0/0.0/"},
        {"СправочникСсылка.Клиенты", "cfg:CatalogRef.Клиенты/0/0.0/"},
        {"ПеречислениеСсылка.Пол", "cfg:EnumRef.Пол/0/0.0/"},
        {"ДокументСсылка.Заказ", "cfg:DocumentRef.Заказ/0/0.0/"},
        {"Произвольный", "/0/0.0/"},
        {"Строка(10), Число(5,2)", "xs:string|xs:decimal/10/5.2/"},
        {"", "пусто", true},
        {"Строк", "неизвестное имя типа \"Строк\"", true},
        {"Число(2,3)", "\"3\" вне допустимого", true},
        {"Число(39)", "\"39\" вне допустимого", true},
        {"Число(-1)", "\"-1\" вне допустимого", true},
        {"Число(5,2,Положительное)", "знак: Неотрицательное или Любой", true},
        {"Строка(10", "нет закрывающей скобки", true},
        {"Строка(1,Фиксированная,3)", "у строки длина и вид длины", true},
        {"Дата(Год)", "состав даты: Дата, Время или ДатаВремя", true},
        {"Булево(1)", "Булево без параметров", true},
        {"СправочникСсылка.", "нет имени объекта", true},
        {"Строка(12a)", "\"12a\" вне допустимого", true},
    };
    XmlSample sample("<a/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const auto t = parseTypeText(sample.file(), sample.file().root(), c.text);
            EXPECT_FALSE(c.refused) << "read as " << typeText(t);
            if (!c.refused) {
                EXPECT_EQ(typeText(t), c.expected);
            }
        } catch (const ProcessingError& e) {
            EXPECT_TRUE(c.refused) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_EQ(e.line(), 1);
        }
    }
}

// Type names are namespace-qualified: whatever prefix a file binds to a
// namespace, the model names the type by the usual prefix.
TEST(DesignerTypeNotation, ResolvesPrefixesByNamespace) {
    XmlSample sample(R"(<Type xmlns:d="http://v8.1c.ru/8.1/data/core"
        xmlns:s="http://www.w3.org/2001/XMLSchema"
        xmlns:c="http://v8.1c.ru/8.1/data/enterprise/current-config">
      <d:Type>s:decimal</d:Type>
      <d:Type>c:CatalogRef.Клиенты</d:Type>
      <d:TypeSet>c:AnyRef</d:TypeSet>
      <d:NumberQualifiers><d:Digits>5</d:Digits><d:FractionDigits>0</d:FractionDigits>
        <d:AllowedSign>Nonnegative</d:AllowedSign></d:NumberQualifiers>
      <d:StringQualifiers><d:Length>7</d:Length><d:AllowedLength>Fixed</d:AllowedLength></d:StringQualifiers>
      <d:DateQualifiers><d:DateFractions>Time</d:DateFractions></d:DateQualifiers>
    </Type>)");
    const auto t = readDesignerType(sample.file(), sample.file().root());
    EXPECT_EQ(typeText(t), "xs:decimal|cfg:CatalogRef.Клиенты|cfg:AnyRef/7F/5.0+/Time");
}

TEST(DesignerTypeNotation, TypeOfAnUnknownNamespaceIsRefused) {
    XmlSample sample(R"(<Type xmlns:d="http://v8.1c.ru/8.1/data/core" xmlns:o="urn:other">
      <d:Type>o:Thing</d:Type></Type>)");
    try {
        readDesignerType(sample.file(), sample.file().root());
        FAIL() << "read a type of an unknown namespace";
    } catch (const ProcessingError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_NE(std::string(e.what()).find("тип не распознан: \"o:Thing\""), std::string::npos);
    }
}

} // namespace
