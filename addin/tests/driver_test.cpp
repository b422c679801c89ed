// The driver as a host uses it: an object from the add-in's class factory,
// initialised with the driver's connection, members by name, reports into the
// host's function, the arguments and results as the add-in left them.

#include "driver/connection.h"
#include "driver/mailing.h"
#include "driver/object.h"
#include "Nomvex.h"
#include "AddInObj.h"
#include "fixture.h"
#include "ole/com_ptr.h"

#include <gtest/gtest.h>

#include <vector>

namespace nomvex::test {
namespace {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DllGetClassObject(CLSID_AddInObject, IID_IClassFactory, factory_.put()), S_OK);
    }
    ole::ComPtr<IClassFactory> factory_;
    std::vector<driver::Report> reports_;
    driver::Connection connection_{[this](const driver::Report& r) { reports_.push_back(r); }};
};

TEST_F(DriverTest, CreatesInitialisesAndEndsTheObject) {
    {
        auto object = driver::Object::create(*factory_.get(), connection_);
        EXPECT_EQ(object.version(), 2000); // the add-in gives the text "2000"
        EXPECT_EQ(object.extensionName(), u"Nomvex");
        // The add-in keeps the connection and asked it for its error log.
        EXPECT_GE(connection_.references(), 2u);
        EXPECT_EQ(object.findMethod(u"Пост"), object.findMethod(u"Post"));
        EXPECT_EQ(object.findMethod(u"пост"), -1);
        EXPECT_EQ(object.findProp(u"Пост"), -1);
        EXPECT_EQ(object.paramCount(object.findMethod(u"ДобавитьНоду")), 4);
        EXPECT_TRUE(object.hasReturnValue(object.findMethod(u"Пост")));
    }
    // Done released the error log, the destruction the connection itself.
    EXPECT_EQ(connection_.references(), 0u);
}

TEST_F(DriverTest, CallsByNameWithArgumentsAndReports) {
    auto object = driver::Object::create(*factory_.get(), connection_);
    driver::Arguments args(4);
    args.set(0, std::u16string_view(u"login"));
    args.set(1, std::u16string_view(u"demo"));
    ole::Variant result;
    // No request document yet: the add-in reports and answers 0.
    EXPECT_EQ(object.call(u"ДобавитьНоду", args, result), S_OK);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].code, 1006);
    EXPECT_EQ(reports_[0].source, u"Nomvex");
    EXPECT_EQ(reports_[0].description,
              u"Документ запроса не создан: сначала вызовите НачатьПодготовку");
    EXPECT_EQ(reports_[0].scode, E_FAIL);
    EXPECT_EQ(result.type(), VT_I4);

    driver::Arguments root(1);
    root.set(0, std::u16string_view(u"data"));
    EXPECT_EQ(object.call(u"НачатьПодготовку", root, result), S_OK);
    EXPECT_EQ(object.call(u"AddNode", args, result), S_OK);
    EXPECT_EQ(reports_.size(), 1u);
    // The arguments stay as the host put them.
    ole::Variant back;
    args.get(1, back);
    ASSERT_EQ(back.type(), VT_BSTR);
    EXPECT_EQ(ole::textOf(back.get()->bstrVal), u"demo");
    args.get(3, back);
    EXPECT_EQ(back.type(), VT_EMPTY);
    EXPECT_THROW(args.get(4, back), std::out_of_range);
    EXPECT_THROW(object.call(u"НетТакого", args, result), std::invalid_argument);
}

TEST_F(DriverTest, PropertiesByNumber) {
    auto object = driver::Object::create(*factory_.get(), connection_);
    const LONG testMode = object.findProp(u"TestMode");
    ASSERT_GE(testMode, 0);
    ole::Variant value;
    value.setLong(1);
    EXPECT_EQ(object.setProp(testMode, *value.get()), S_OK);
    EXPECT_TRUE(reports_.empty());
    // The property only takes writes: a read gives nothing.
    EXPECT_EQ(object.getProp(testMode, value), S_OK);
    EXPECT_EQ(value.type(), VT_EMPTY);
    value.setText(u"abc");
    EXPECT_EQ(object.setProp(testMode, *value.get()), S_FALSE);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].description.rfind(u"Ошибка изменения свойства: ", 0), 0u);
    EXPECT_EQ(object.getProp(99, value), S_FALSE);
    EXPECT_EQ(value.type(), VT_EMPTY);
}

TEST_F(DriverTest, ConnectionKeepsReportsWithoutASinkAndRecordsWhatWasAsked) {
    driver::Connection keeping(driver::Offers{.statusLine = false});
    {
        auto object = driver::Object::create(*factory_.get(), keeping);
        driver::Arguments none(4);
        ole::Variant result;
        object.call(u"ДобавитьНоду", none, result);
        object.call(u"ДобавитьНоду", none, result);
    }
    const auto kept = keeping.takeReports();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].code, 1006);
    EXPECT_FALSE(kept[1].propertyName.has_value());
    EXPECT_TRUE(keeping.takeReports().empty()) << "taken reports are gone";
    // Asked for even when not offered; the add-in copes without a status line.
    EXPECT_EQ(keeping.asked(), (std::vector<std::u16string>{u"IErrorLog", u"IStatusLine",
                                                            u"IAsyncEvent", u"IExtWndsSupport"}));
    EXPECT_EQ(keeping.references(), 0u);
}

// The mailing the demonstration and the benchmark send: the request as the
// send form builds it, in its element order, and the answer read back.
TEST_F(DriverTest, MailingBuildsTheSendFormsRequest) {
    ScriptedExchange::reset();
    auto object = driver::Object::create(scriptedClassFactory(), connection_);
    driver::Mailing mailing;
    mailing.login = u"demo";
    mailing.password = u"secret";
    mailing.text = u"Привет & пока";
    mailing.recipients = 2;
    mailing.number = [](std::size_t i) { return i == 0 ? std::u16string(u"+7900") : u"+7901"; };
    driver::prepareMailing(object, mailing, u"check");
    EXPECT_TRUE(reports_.empty());
    ScriptedExchange::steps.push_back(
        {"<answer><code>1</code><allRecivers> 2 </allRecivers></answer>", std::nullopt});
    EXPECT_EQ(driver::post(object, u"https://gw.test/send.xml"), u"1");
    ASSERT_EQ(ScriptedExchange::posted.size(), 1u);
    EXPECT_EQ(ScriptedExchange::posted[0].url, u"https://gw.test/send.xml");
    EXPECT_EQ(ScriptedExchange::posted[0].body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<data><login>demo</login><password>secret</password><app>1C</app>"
              "<source>Nomvex</source><action>check</action><channel>0</channel>"
              "<text>Привет &amp; пока</text><to number=\"+7900\"/><to number=\"+7901\"/>"
              "</data>\n");
    EXPECT_EQ(driver::answerElement(object, u"code"), u"1");
    EXPECT_EQ(driver::answerElement(object, u"allRecivers"), u" 2 ");
    // A post that does not complete gives its failure's text, not "1".
    driver::prepareMailing(object, mailing, u"send");
    EXPECT_EQ(driver::post(object, u"https://gw.test/send.xml"), u"no scripted answer");
    EXPECT_TRUE(reports_.empty());
    ScriptedExchange::reset();
}

} // namespace
} // namespace nomvex::test
