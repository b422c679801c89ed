// The parameter conversion table: every VARIANT type as text and as integer,
// the text rule for integers, and the 1-based parameter numbers in messages.
// Expectations are for the Russian user locale (decimal comma), which the test
// host sets up on every target.

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace nomvex::test {
namespace {

class Conversion : public LeakCheck {};

VARIANT make(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    return v;
}
VARIANT i1(signed char x) {
    auto v = make(VT_I1);
    v.cVal = static_cast<CHAR>(x);
    return v;
}
VARIANT i2(SHORT x) {
    auto v = make(VT_I2);
    v.iVal = x;
    return v;
}
VARIANT i4(LONG x) {
    auto v = make(VT_I4);
    v.lVal = x;
    return v;
}
VARIANT ui1(BYTE x) {
    auto v = make(VT_UI1);
    v.bVal = x;
    return v;
}
VARIANT ui2(USHORT x) {
    auto v = make(VT_UI2);
    v.uiVal = x;
    return v;
}
VARIANT ui4(ULONG x) {
    auto v = make(VT_UI4);
    v.ulVal = x;
    return v;
}
VARIANT i8(LONGLONG x) {
    auto v = make(VT_I8);
    v.llVal = x;
    return v;
}
VARIANT ui8(ULONGLONG x) {
    auto v = make(VT_UI8);
    v.ullVal = x;
    return v;
}
VARIANT r4(float x) {
    auto v = make(VT_R4);
    v.fltVal = x;
    return v;
}
VARIANT r8(double x) {
    auto v = make(VT_R8);
    v.dblVal = x;
    return v;
}
VARIANT cy(LONGLONG units) {
    auto v = make(VT_CY);
    v.cyVal.int64 = units;
    return v;
}
VARIANT date(double x) {
    auto v = make(VT_DATE);
    v.date = x;
    return v;
}
VARIANT boolean(bool x) {
    auto v = make(VT_BOOL);
    v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT decimal(ULONGLONG magnitude, BYTE scale, bool negative) {
    VARIANT v;
    VariantInit(&v);
    v.decVal.Lo64 = magnitude;
    v.decVal.Hi32 = 0;
    v.decVal.scale = scale;
    v.decVal.sign = negative ? DECIMAL_NEG : 0;
    v.vt = VT_DECIMAL;
    return v;
}

// Text of a value as a method receives it: the text of an added element.
std::optional<std::u16string> asText(AddIn& addin, const Arg& value) {
    addin->call(u"НачатьПодготовку", {u"d"});
    addin->call(u"ДобавитьНоду", {u"e", value, u"", u""});
    const auto reports = addin->takeReports();
    if (!reports.empty()) {
        EXPECT_EQ(reports[0].description, u"Параметр номер 2 не может быть преобразован в строку.");
        return std::nullopt;
    }
    const std::string xml = addin.request();
    if (xml.find("<e/>") != std::string::npos) return u"";
    const auto begin = xml.find("<e>") + 3;
    return u16(xml.substr(begin, xml.find("</e>") - begin));
}

// Integer of a value as a method receives it: the position that an empty
// parent does not hold, echoed by the out-of-bounds message.
std::optional<LONG> asInteger(AddIn& addin, const Arg& value) {
    addin.answer("<d/>");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"d"}), u"1");
    addin->call(u"ЗадатьДочернююНоду", {value, u""});
    const auto reports = addin->takeReports();
    EXPECT_EQ(reports.size(), 1u);
    if (reports.empty()) return std::nullopt;
    const std::u16string& message = reports[0].description;
    const std::u16string prefix = u"List index out of bounds (";
    if (message.rfind(prefix, 0) != 0) {
        EXPECT_EQ(message, u"Параметр номер 1 не может быть преобразован в целое число.");
        return std::nullopt;
    }
    return std::stol(u8(message.substr(prefix.size())));
}

TEST_F(Conversion, ValuesAsText) {
    const struct {
        const char* what;
        VARIANT value;
        std::optional<std::u16string> text;
    } cases[] = {
        {"empty", make(VT_EMPTY), u""},
        {"null", make(VT_NULL), std::nullopt},
        {"I1", i1(-5), u"-5"},
        {"I2", i2(-300), u"-300"},
        {"I4", i4(123456), u"123456"},
        {"I4 min", i4(-2147483647 - 1), u"-2147483648"},
        {"UI1", ui1(200), u"200"},
        {"UI2", ui2(60000), u"60000"},
        {"UI4", ui4(4000000000u), u"4000000000"},
        {"I8", i8(-9000000000LL), u"-9000000000"},
        {"UI8", ui8(18000000000000000000ULL), u"18000000000000000000"},
        {"R8 fraction", r8(2.5), u"2,5"},
        {"R8 third", r8(1.0 / 3), u"0,333333333333333"},
        {"R8 integral", r8(100), u"100"},
        {"R8 negative", r8(-0.25), u"-0,25"},
        {"R8 large", r8(1e20), u"1E+20"},
        {"R4", r4(0.5f), u"0,5"},
        {"CY fraction", cy(12345), u"1,2345"},
        {"CY whole", cy(-20000), u"-2"},
        {"DATE with time", date(45000.5), u"15.03.2023 12:00:00"},
        {"DATE only", date(45000), u"15.03.2023"},
        {"BOOL true", boolean(true), u"True"},
        {"BOOL false", boolean(false), u"False"},
        {"DECIMAL", decimal(1234, 2, true), u"-12,34"},
    };
    AddIn addin;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(asText(addin, Arg(c.value)), c.text);
    }
    EXPECT_EQ(asText(addin, Arg(u"Привет, <мир> & \"всё\"")),
              u"Привет, &lt;мир&gt; &amp; &quot;всё&quot;");
}

TEST_F(Conversion, ValuesAsInteger) {
    const struct {
        const char* what;
        VARIANT value;
        std::optional<LONG> number;
    } cases[] = {
        {"empty", make(VT_EMPTY), 0},
        {"null", make(VT_NULL), std::nullopt},
        {"I1", i1(-7), -7},
        {"I2", i2(300), 300},
        {"UI1", ui1(255), 255},
        {"UI2", ui2(65535), 65535},
        {"UI4 top", ui4(2147483647u), 2147483647},
        {"UI4 over", ui4(2147483648u), std::nullopt},
        {"I8 min", i8(-2147483648LL), -2147483647 - 1},
        {"I8 over", i8(2147483648LL), std::nullopt},
        {"UI8 over", ui8(1ULL << 40), std::nullopt},
        {"R8 2.5", r8(2.5), 2},
        {"R8 3.5", r8(3.5), 4},
        {"R8 -2.5", r8(-2.5), -2},
        {"R8 2.6", r8(2.6), 3},
        {"R8 over", r8(1e10), std::nullopt},
        {"R4 1.5", r4(1.5f), 2},
        {"CY 2.5", cy(25000), 2},
        {"CY 3.5", cy(35000), 4},
        {"CY 1.0001", cy(10001), 1},
        {"DATE", date(2.5), 2},
        {"BOOL true", boolean(true), -1},
        {"BOOL false", boolean(false), 0},
        {"DECIMAL", decimal(1250, 2, false), 12},
    };
    AddIn addin;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(asInteger(addin, Arg(c.value)), c.number);
    }
}

TEST_F(Conversion, TextsAsInteger) {
    const struct {
        const char16_t* text;
        std::optional<LONG> number;
    } cases[] = {
        {u"12", 12},
        {u"-12", -12},
        {u"+5", 5},
        {u"12,6", 13},
        {u"2,5", 2},
        {u"0,0", 0},
        {u"True", 1},
        {u"true", 1},
        {u"FALSE", 0},
        {u"abc", std::nullopt},
        {u"", std::nullopt},
        {u"99999999999", std::nullopt},
        {u"12abc", std::nullopt},
    };
    AddIn addin;
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.text));
        EXPECT_EQ(asInteger(addin, Arg(c.text)), c.number);
    }
}

TEST_F(Conversion, ByReferenceValuesAreFollowed) {
    AddIn addin;
    LONG number = 42;
    VARIANT byRef = make(VT_I4 | VT_BYREF);
    byRef.plVal = &number;
    EXPECT_EQ(asText(addin, Arg(byRef)), u"42");
    EXPECT_EQ(asInteger(addin, Arg(byRef)), 42);

    VARIANT inner = r8(3.5);
    VARIANT variantRef = make(VT_VARIANT | VT_BYREF);
    variantRef.pvarVal = &inner;
    EXPECT_EQ(asText(addin, Arg(variantRef)), u"3,5");
    EXPECT_EQ(asInteger(addin, Arg(variantRef)), 4);

    BSTR text = SysAllocString(as_ole(u"17"));
    VARIANT textRef = make(VT_BSTR | VT_BYREF);
    textRef.pbstrVal = &text;
    EXPECT_EQ(asText(addin, Arg(textRef)), u"17");
    EXPECT_EQ(asInteger(addin, Arg(textRef)), 17);
    SysFreeString(text);
}

TEST_F(Conversion, ObjectsDoNotConvert) {
    AddIn addin;
    Connection object;
    VARIANT dispatch = make(VT_DISPATCH);
    dispatch.pdispVal = &object;
    object.AddRef(); // the Arg's copy takes a reference and releases it
    EXPECT_EQ(asText(addin, Arg(dispatch)), std::nullopt);
    EXPECT_EQ(asInteger(addin, Arg(dispatch)), std::nullopt);
    object.Release();
    EXPECT_EQ(object.references(), 0u);
}

TEST_F(Conversion, MessagesCountParametersFromOne) {
    AddIn addin;
    addin.answer("<d><a>1</a></d>");
    addin->call(u"ЗадатьРодительскуюНоду", {u"d"});
    addin->takeReports();
    const struct {
        const char16_t* method;
        std::vector<Arg> args;
        const char16_t* message;
    } cases[] = {
        {u"ПолучитьДочернююНоду",
         {u"a", u"", u"abc"},
         u"Параметр номер 3 не может быть преобразован в целое число."},
        {u"ПолучитьДочернююНоду",
         {Arg(make(VT_NULL)), u"", -1},
         u"Параметр номер 1 не может быть преобразован в строку."},
        {u"ДобавитьНоду",
         {u"a", u"b", u"c", Arg(make(VT_NULL))},
         u"Параметр номер 4 не может быть преобразован в строку."},
        {u"ПараметрыПрокси", {u"x"}, u"Параметр номер 1 не может быть преобразован в целое число."},
        {u"ИспользоватьSSL23",
         {u"not a number"},
         u"Параметр номер 1 не может быть преобразован в целое число."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.message));
        const CallResult result = addin->call(c.method, c.args);
        EXPECT_EQ(result.hr, S_OK);
        EXPECT_EQ(result.type, VT_I4);
        EXPECT_EQ(result.number, 0);
        const auto reports = addin->takeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].description, c.message);
    }
}

TEST_F(Conversion, MissingParametersReadAsEmpty) {
    AddIn addin;
    // НачатьПодготовку without its argument: the root name is "" and invalid.
    addin->call(u"НачатьПодготовку", {});
    EXPECT_EQ(addin->takeReports().size(), 1u);
    addin.answer("<d/>");
    EXPECT_EQ(addin->text(u"ЗадатьРодительскуюНоду", {u"d"}), u"1");
    // A missing position is 0, which the empty parent does not hold.
    addin->call(u"ЗадатьДочернююНоду", {});
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, u"List index out of bounds (0)");
}

} // namespace
} // namespace nomvex::test
