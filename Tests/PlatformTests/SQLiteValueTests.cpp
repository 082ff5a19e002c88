/*
 * Checks how SQLiteValue converts each storage class into a string, double, 64-bit integer or
 * boolean, giving nullopt, or false, where the value cannot be read as that type. Text must be a
 * whole number with nothing around it, and blobs convert only to strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/SQLiteValue.h"

namespace tolva {
namespace {

TEST(SQLiteValueTest, StringValue) {
    EXPECT_EQ(SQLiteValue::integer(-7).stringValue(), "-7");
    // A whole real keeps its decimal point, so it stays distinct from the integer 2.
    EXPECT_EQ(SQLiteValue::real(2.0).stringValue(), "2.0");
    EXPECT_EQ(SQLiteValue::real(0.1).stringValue(), "0.1");
    EXPECT_EQ(SQLiteValue::text("t").stringValue(), "t");
    EXPECT_EQ(SQLiteValue::blob("{\"a\":1}").stringValue(), "{\"a\":1}");
    // A blob reads as a string only when its bytes are valid UTF-8; a lone 0xFF is not.
    EXPECT_EQ(SQLiteValue::blob("\xff").stringValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue::null().stringValue(), std::nullopt);
}

TEST(SQLiteValueTest, DoubleValue) {
    EXPECT_EQ(SQLiteValue::integer(3).doubleValue(), 3.0);
    EXPECT_EQ(SQLiteValue::real(-0.5).doubleValue(), -0.5);
    EXPECT_EQ(SQLiteValue::text("1.5").doubleValue(), 1.5);
    EXPECT_EQ(SQLiteValue::text("-2e3").doubleValue(), -2000.0);
    // The whole text must be the number: surrounding spaces, trailing letters, the empty string
    // and a decimal comma all fail.
    for (const char* bad : {" 1.5", "1.5x", "", "1.5 ", "\t2", "1,5"}) {
        EXPECT_EQ(SQLiteValue::text(bad).doubleValue(), std::nullopt) << bad;
    }
    EXPECT_EQ(SQLiteValue::blob("1").doubleValue(), std::nullopt);
    EXPECT_EQ(SQLiteValue::null().doubleValue(), std::nullopt);
}

TEST(SQLiteValueTest, Int64Value) {
    EXPECT_EQ(SQLiteValue::integer(-9).int64Value(), -9);
    // A real truncates toward zero, so -3.9 gives -3.
    EXPECT_EQ(SQLiteValue::real(-3.9).int64Value(), -3);
    EXPECT_EQ(SQLiteValue::text("+42").int64Value(), 42);
    EXPECT_EQ(SQLiteValue::text("-9223372036854775808").int64Value(),
              std::numeric_limits<std::int64_t>::min());
    // 9223372036854775808 is one past the largest int64 and overflows, while its negative is
    // exactly the minimum.
    for (const char* bad : {"4.2", "9223372036854775808", "", "+", " 1", "0x10"}) {
        EXPECT_EQ(SQLiteValue::text(bad).int64Value(), std::nullopt) << bad;
    }
    // No integer for a double outside the 64-bit range or not finite (never a cast).
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 9.3e18, -9.3e18}) {
        // 9.3e18 and -9.3e18 lie beyond the int64 range of about ±9.22e18.
        EXPECT_EQ(SQLiteValue::real(bad).int64Value(), std::nullopt) << bad;
    }
    EXPECT_EQ(SQLiteValue::blob("1").int64Value(), std::nullopt);
}

TEST(SQLiteValueTest, BoolValue) {
    EXPECT_TRUE(SQLiteValue::integer(-1).boolValue());
    EXPECT_FALSE(SQLiteValue::integer(0).boolValue());
    EXPECT_TRUE(SQLiteValue::real(0.5).boolValue());
    EXPECT_FALSE(SQLiteValue::real(-0.0).boolValue());
    // NaN compares unequal to zero and so counts as true; -0.0 equals zero and is false.
    EXPECT_TRUE(SQLiteValue::real(std::nan("")).boolValue());
    for (const char* yes : {"1", "true", "YES", "True"})
        EXPECT_TRUE(SQLiteValue::text(yes).boolValue()) << yes;
    // Only 1, true and yes, in any case, are true; anything else, even on or 2, is false.
    for (const char* no : {"on", "0", "", " yes", "2"}) EXPECT_FALSE(SQLiteValue::text(no).boolValue()) << no;
    EXPECT_FALSE(SQLiteValue::blob("1").boolValue());
    EXPECT_FALSE(SQLiteValue::null().boolValue());
}

}  // namespace
}  // namespace tolva
