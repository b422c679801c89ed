// The exact decimal type, on both sides of the int64 boundary.
#include <gtest/gtest.h>

#include "bsl/core/decimal.h"

namespace bsl {
namespace {

Decimal d(const char* s) {
    return *Decimal::parse(s);
}

TEST(Decimal, ArithmeticIsExact) {
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), "0.3");
    EXPECT_EQ((d("1.50") * d("2")).toString(), "3");
    EXPECT_EQ(d("-0.05").toString(), "-0.05");
    EXPECT_EQ((d("10") - d("10.001")).toString(), "-0.001");
}

TEST(Decimal, CrossesIntoBigIntegersAndBack) {
    Decimal big = d("9223372036854775807") + d("1");
    EXPECT_EQ(big.toString(), "9223372036854775808");
    EXPECT_EQ((big - d("1")).toInt64(), INT64_MAX);
    EXPECT_EQ((d("123456789012345678901234567890") * d("0.1")).toString(),
              "12345678901234567890123456789");
}

TEST(Decimal, DivisionRoundsItsLastDigit) {
    EXPECT_EQ(d("2").divide(d("3")).toString(), "0.666666666666666666666666667");
    EXPECT_EQ(d("-1").divide(d("8")).toString(), "-0.125");
    EXPECT_THROW(d("1").divide(d("0")), std::domain_error);
}

TEST(Decimal, RoundingModes) {
    EXPECT_EQ(d("2.5").round(0).toString(), "3");
    EXPECT_EQ(d("2.5").round(0, RoundMode::HalfDown).toString(), "2");
    EXPECT_EQ(d("-2.55").round(1).toString(), "-2.6");
    EXPECT_EQ(d("1251").round(-2).toString(), "1300");
    EXPECT_EQ(d("-7.9").truncate().toString(), "-7");
}

TEST(Decimal, ComparesAcrossScales) {
    EXPECT_EQ(d("1.0").compare(d("1")), 0);
    EXPECT_LT(d("0.99"), d("1"));
    EXPECT_LT(d("-100000000000000000000"), d("-1"));
    EXPECT_FALSE(Decimal::parse("1.2.3"));
    EXPECT_FALSE(Decimal::parse(""));
}

} // namespace
} // namespace bsl
