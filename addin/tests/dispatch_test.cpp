// Member lookup, counts and the dispatch rules of ILanguageExtender.

#include "fixture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace nomvex::test {
namespace {

class Dispatch : public LeakCheck {};

struct Member {
    const char16_t* russian;
    const char16_t* english;
    LONG number;
    LONG params; // methods only
};

const Member kProperties[] = {
    {u"ТестовыйРежим", u"TestMode", 0, 0},        {u"КоличествоДетей2", u"CountChilds2", 1, 0},
    {u"КоличествоДетей", u"CountChilds", 2, 0},   {u" ", u"TextAttribute", 3, 0},
    {u"КоличествоДетей1", u"CountChilds1", 4, 0},
};

const Member kMethods[] = {
    {u"НачатьПодготовку", u"BeginSending", 0, 1},
    {u"ПолучитьНоду", u"GetNode", 1, 2},
    {u"ПараметрыПрокси", u"ParametersProxy", 2, 5},
    {u"Пост", u"Post", 3, 1},
    {u"ДобавитьНоду", u"AddNode", 4, 4},
    {u"ЗадатьРодительскуюНоду", u"AddParentNode", 5, 1},
    {u"ЗадатьДочернююНоду", u"SetChildNode", 6, 2},
    {u"ПолучитьДочернююНоду", u"GetChildNode", 7, 3},
    {u"ЗадатьДочернююНоду1", u"SetChildNode1", 8, 2},
    {u"ПолучитьДочернююНоду1", u"GetChildNode1", 9, 2},
    {u"ИспользоватьSSL23", u"UseSSL23", 10, 1},
};

TEST_F(Dispatch, PropertiesAreFoundByEitherNameOnly) {
    AddIn addin;
    for (const auto& p : kProperties) {
        SCOPED_TRACE(u8(p.english));
        EXPECT_EQ(addin->findProp(p.russian), p.number);
        EXPECT_EQ(addin->findProp(p.english), p.number);
        EXPECT_EQ(addin->findMethod(p.english), -1) << "a property is no method";
    }
}

TEST_F(Dispatch, MethodsAreFoundByEitherNameAndCountTheirParameters) {
    AddIn addin;
    for (const auto& m : kMethods) {
        SCOPED_TRACE(u8(m.english));
        EXPECT_EQ(addin->findMethod(m.russian), m.number);
        EXPECT_EQ(addin->findMethod(m.english), m.number);
        EXPECT_EQ(addin->findProp(m.russian), -1) << "a method is no property";
        LONG count = -1;
        EXPECT_EQ(addin->get()->GetNParams(m.number, &count), S_OK);
        EXPECT_EQ(count, m.params);
    }
}

TEST_F(Dispatch, LookupIsExactAndCaseSensitive) {
    AddIn addin;
    const struct {
        const char16_t* name;
        bool method;
    } misses[] = {
        {u"пост", true}, {u"POST", true},      {u"Пост ", true},     {u" Пост", true},
        {u"По", true},   {u"", true},          {u"testmode", false}, {u"  ", false},
        {u"", false},    {u"TextAttr", false},
    };
    for (const auto& miss : misses) {
        SCOPED_TRACE(u8(miss.name));
        ole::Bstr name(miss.name);
        LONG number = 7;
        const HRESULT hr = miss.method ? addin->get()->FindMethod(name.get(), &number)
                                       : addin->get()->FindProp(name.get(), &number);
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(number, -1);
    }
    ole::Bstr space(u" ");
    LONG number = -1;
    EXPECT_EQ(addin->get()->FindProp(space.get(), &number), S_OK);
    EXPECT_EQ(number, 3);
}

TEST_F(Dispatch, CountsAndFixedAnswers) {
    AddIn addin;
    LONG count = 0;
    EXPECT_EQ(addin->get()->GetNProps(&count), S_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(addin->get()->GetNMethods(&count), S_OK);
    EXPECT_EQ(count, 11);

    for (LONG number : {-1, 0, 5, 10, 11, 1000}) {
        SCOPED_TRACE(number);
        BOOL flag = 0;
        EXPECT_EQ(addin->get()->HasRetVal(number, &flag), S_OK);
        EXPECT_EQ(flag, TRUE);

        BSTR name = SysAllocString(as_ole(u"host"));
        BSTR original = name;
        EXPECT_EQ(addin->get()->GetPropName(number, 0, &name), S_OK);
        EXPECT_EQ(name, nullptr);
        SysFreeString(original);
        name = nullptr;
        EXPECT_EQ(addin->get()->GetMethodName(number, 1, &name), S_OK);
        EXPECT_EQ(name, nullptr);

        // The flags are not written: the host keeps what it had.
        BOOL readable = 42, writable = 43;
        EXPECT_EQ(addin->get()->IsPropReadable(number, &readable), S_OK);
        EXPECT_EQ(addin->get()->IsPropWritable(number, &writable), S_OK);
        EXPECT_EQ(readable, 42);
        EXPECT_EQ(writable, 43);

        ole::Variant defaultValue;
        defaultValue.setText(u"something");
        EXPECT_EQ(addin->get()->GetParamDefValue(number, 0, defaultValue.get()), S_OK);
        EXPECT_EQ(defaultValue.type(), VT_EMPTY);
    }
    EXPECT_EQ(addin->get()->GetNParams(11, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(addin->get()->GetNParams(-1, &count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(Dispatch, CallAsProcRunsNothing) {
    AddIn addin;
    SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    Arg root(u"data");
    LONG index = 0;
    SafeArrayPutElement(params, &index, &root.value);
    for (LONG number = -1; number <= 11; ++number)
        EXPECT_EQ(addin->get()->CallAsProc(number, &params), S_FALSE) << number;
    SafeArrayDestroy(params);
    // НачатьПодготовку did not run: there is still no request document.
    EXPECT_EQ(addin->call(u"ДобавитьНоду", {u"a", u"b", u"", u""}).type, VT_I4);
    EXPECT_EQ(addin->takeReports().size(), 1u);
}

TEST_F(Dispatch, BadNumbers) {
    AddIn addin;
    ole::Variant value;
    value.setText(u"host's");
    EXPECT_EQ(addin->get()->GetPropVal(5, value.get()), S_FALSE);
    EXPECT_EQ(value.type(), VT_EMPTY);
    EXPECT_EQ(addin->get()->GetPropVal(-1, value.get()), S_FALSE);

    Arg one(1);
    EXPECT_EQ(addin->get()->SetPropVal(5, &one.value), S_FALSE);

    ole::Variant result;
    result.setText(u"host's");
    SAFEARRAY* params = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    EXPECT_EQ(addin->get()->CallAsFunc(11, result.get(), &params), S_FALSE);
    EXPECT_EQ(result.type(), VT_I4);
    EXPECT_EQ(result.get()->lVal, 0);
    SafeArrayDestroy(params);
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Dispatch, PropertyReadsAndIgnoredWrites) {
    AddIn addin;
    EXPECT_EQ(addin->get(u"ТестовыйРежим").type, VT_EMPTY);
    EXPECT_EQ(addin->get(u"ТестовыйРежим").hr, S_OK);
    for (const char16_t* count : {u"КоличествоДетей", u"КоличествоДетей1", u"КоличествоДетей2"}) {
        EXPECT_EQ(addin->set(count, Arg(5)), S_OK);
        const CallResult read = addin->get(count);
        EXPECT_EQ(read.type, VT_I4);
        EXPECT_EQ(read.number, 0) << "a write to a count changes nothing";
    }
    EXPECT_EQ(addin->set(u"TextAttribute", Arg(u"x")), S_OK);
    EXPECT_EQ(addin->get(u"TextAttribute").type, VT_BSTR);
    EXPECT_EQ(addin->get(u"TextAttribute").text, u"");
    EXPECT_TRUE(addin->takeReports().empty());
}

// Whether test mode is on: `Пост` then writes the request file.
bool writesTestFiles(AddIn& addin) {
    const std::filesystem::path file(platform::testModeFile(u"req.xml"));
    std::filesystem::remove(file);
    addin->call(u"НачатьПодготовку", {u"d"});
    addin.request();
    return std::filesystem::exists(file);
}

TEST_F(Dispatch, TestModeTakesOnlyOne) {
    AddIn addin;
    EXPECT_FALSE(writesTestFiles(addin)) << "off at creation";
    const struct {
        Arg value;
        bool on;
    } cases[] = {{Arg(1), true},       {Arg(u"1"), true}, {Arg(0), false},
                 {Arg(u"True"), true}, {Arg(7), false},   {Arg(-1), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(addin->set(u"TestMode", c.value), S_OK);
        EXPECT_EQ(writesTestFiles(addin), c.on);
    }
    EXPECT_EQ(addin->set(u"TestMode", Arg(1)), S_OK);
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(yes)), S_OK);
    EXPECT_FALSE(writesTestFiles(addin)) << "a Boolean true is -1: test mode goes off";
    EXPECT_TRUE(addin->takeReports().empty());
}

TEST_F(Dispatch, ErrorReportCarriesTheFixedRecord) {
    AddIn addin;
    const CallResult result = addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(result.hr, S_OK) << "a failed method still answers S_OK";
    EXPECT_EQ(result.type, VT_I4);
    EXPECT_EQ(result.number, 0);
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    const Report& r = reports.front();
    EXPECT_EQ(r.propertyName, std::nullopt);
    EXPECT_EQ(r.code, 1006);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.source, u"Nomvex");
    EXPECT_FALSE(r.description.empty());
    EXPECT_TRUE(r.helpFileNull);
    EXPECT_EQ(r.helpContext, 0u);
    EXPECT_TRUE(r.reservedNull);
    EXPECT_TRUE(r.deferredNull);
    EXPECT_EQ(static_cast<std::uint32_t>(r.scode), 0x80004005u);
}

TEST_F(Dispatch, PropertyWriteFailureIsPrefixed) {
    AddIn addin;
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(u"abc")), S_FALSE);
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.rfind(u"Ошибка изменения свойства: ", 0), 0u)
        << u8(reports[0].description);
    EXPECT_FALSE(writesTestFiles(addin));
    // A failed write keeps the value before it.
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(1)), S_OK);
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(u"abc")), S_FALSE);
    EXPECT_EQ(addin->takeReports().size(), 1u);
    EXPECT_TRUE(writesTestFiles(addin));
}

TEST_F(Dispatch, PropertyReadFailureIsPrefixedAndLeavesTheHostsValue) {
    AddIn addin;
    VARIANT unusable;
    VariantInit(&unusable);
    unusable.vt = 0x7FFF; // no VARIANT can hold this: clearing it fails
    unusable.lVal = 12345;
    EXPECT_EQ(addin->get()->GetPropVal(2, &unusable), S_FALSE);
    EXPECT_EQ(unusable.vt, 0x7FFF);
    EXPECT_EQ(unusable.lVal, 12345);
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description.rfind(u"Ошибка чтения свойства: ", 0), 0u)
        << u8(reports[0].description);
}

TEST_F(Dispatch, BlankMessagesAreNotReported) {
    AddIn addin;
    auto* object = static_cast<AddInObject*>(addin.init());
    for (const char16_t* blank : {u"", u" ", u"\t\r\n ", u"\x01\x1F "})
        object->ReportError(blank);
    EXPECT_TRUE(addin->takeReports().empty());
    object->ReportError(u"  padded  ");
    const auto reports = addin->takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, u"  padded  ") << "the description is untrimmed";
}

TEST_F(Dispatch, WithoutErrorLogFailuresGoNowhere) {
    AddIn addin(false);
    const CallResult result = addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.type, VT_I4);
    EXPECT_EQ(addin->set(u"ТестовыйРежим", Arg(u"abc")), S_FALSE);
    EXPECT_TRUE(addin.connection().takeReports().empty());
}

TEST_F(Dispatch, MemberObjectStaysUsableAfterFailures) {
    AddIn addin;
    addin->call(u"ЗадатьДочернююНоду", {0, u""});
    addin->call(u"ДобавитьНоду", {u"a", u"", u"", u""});
    EXPECT_EQ(addin->takeReports().size(), 2u);
    EXPECT_EQ(addin->call(u"НачатьПодготовку", {u"data"}).type, VT_I4);
    EXPECT_EQ(addin->call(u"ДобавитьНоду", {u"a", u"b", u"", u""}).type, VT_I4);
    EXPECT_TRUE(addin->takeReports().empty());
}

} // namespace
} // namespace nomvex::test
