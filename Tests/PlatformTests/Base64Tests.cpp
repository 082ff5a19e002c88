/*
 * Checks Base64 encoding of empty, short and binary input, with padding to four characters and no
 * line breaks in long output.
 */
#include <gtest/gtest.h>

#include "Platform/Base64.h"

namespace tolva {
namespace {

TEST(Base64Test, EncodesWithPaddingAndNoLineBreaks) {
    EXPECT_EQ(base64Encoded(""), "");
    EXPECT_EQ(base64Encoded("f"), "Zg==");
    EXPECT_EQ(base64Encoded("fo"), "Zm8=");
    EXPECT_EQ(base64Encoded("foo"), "Zm9v");
    EXPECT_EQ(base64Encoded("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64Encoded(std::string("\x00\xff\xfe\x3f", 4)), "AP/+Pw==");
    const std::string encoded = base64Encoded(std::string(300, '\xfb'));
    // 300 bytes are 100 groups of three, so 400 characters.
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tolva
