// The brace text: what is written reads back the same, the layout the
// platform uses, and malformed texts refused with where.
#include "brace.h"

#include <gtest/gtest.h>

using formats::brace::FormatError;
using formats::brace::Value;

namespace {

Value L(std::vector<Value> v) {
    return Value::list(std::move(v));
}
Value N(long long v) {
    return Value::number(v);
}
Value S(std::string s) {
    return Value::string(std::move(s));
}

TEST(Brace, ValuesReadBackAsWritten) {
    const std::vector<Value> cases = {
        L({}),
        L({N(0)}),
        L({N(2), Value::bare("1a0a4286-2670-5e5f-9496-c8da55594911"), Value::bare("")}),
        L({S(""), S("\"quoted\" twice \"\""), S("{not,a,list}"),
           S("line\r\nbreak\nand a lone\rreturn")}),
        L({S("Отправка СМС"), N(-3), L({L({L({N(1)})})})}),
        L({N(1), Value::base64("")}),
        L({Value::base64("a"), Value::base64("ab"), Value::base64("abc"),
           Value::base64(std::string(200, '\xff'))}),
        L({Value::base64(std::string("\0\x01\x02{}\"", 6))}),
    };
    for (const Value& v : cases) {
        const std::string text = formats::brace::writeFile(v);
        EXPECT_EQ(formats::brace::parse(text, "case"), v) << text;
    }
}

TEST(Brace, LayoutBreaksLinesBeforeNestedListsAndWrapsBase64) {
    EXPECT_EQ(formats::brace::write(L({L({N(216), N(0)})})), "{\r\n{216,0}}");
    EXPECT_EQ(formats::brace::write(L({N(2), Value::bare("x"), Value::bare("")})), "{2,x,}");
    const std::string encoded = formats::brace::encodeBase64(std::string(60, 'z'));
    ASSERT_EQ(encoded.size(), 80u);
    EXPECT_EQ(formats::brace::write(L({N(1), Value::base64(std::string(60, 'z'))})),
              "{1,\r\n{#base64:" + encoded.substr(0, 64) + "\r\n" + encoded.substr(64) + "}}");
    EXPECT_EQ(formats::brace::writeFile(L({})).substr(0, 3), "\xEF\xBB\xBF");
}

TEST(Brace, MalformedTextsAreRefusedWithTheirPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{1,2", "not closed"},       {"{\"abc}", "not closed"}, {"{1}{2}", "after the end"},
        {"{1;2}", "bare item"},       {"{1 2}", "bare item"},    {"{#base64:abc}", "multiple of 4"},
        {"{#base64:ab!d}", "base64"}, {"", "ends inside"},
    };
    for (const auto& [text, why] : cases) {
        try {
            formats::brace::parse(text, "sample.txt");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("sample.txt"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

TEST(Brace, CheckedAccessNamesTheRecord) {
    const Value v = L({N(1), S("x")});
    EXPECT_EQ(v.at(0, "r").asNumber("r"), 1);
    EXPECT_THROW(v.at(2, "the record"), FormatError);
    EXPECT_THROW(v.at(1, "r").asNumber("r"), FormatError);
    EXPECT_THROW(v.at(0, "r").asString("r"), FormatError);
}

} // namespace
