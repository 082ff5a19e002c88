/*
 * Pins the text-recovery helpers to literal inputs: stripping bytes down to printable ASCII,
 * collapsing whitespace and line breaks, splitting bytes into readable runs of a minimum length,
 * and finding JSON objects inside surrounding bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {
namespace {

using Texts = std::vector<std::string>;

TEST(RecoveredTextTest, StrippedPrintableTextKeepsPrintableASCII) {
    // The explicit length of 19 keeps the embedded NUL in the input; non-ASCII bytes, NUL and DEL
    // are dropped, while tab, newline and carriage return stay.
    EXPECT_EQ(RecoveredText::strippedPrintableText(std::string("caf\u00e9 \U0001F600ok\0!\t\n\r\x7f~", 19)),
              "caf ok!\t\n\r~");
    EXPECT_EQ(RecoveredText::strippedPrintableText("\xc3\xa9"), "");  // both bytes of a UTF-8 letter go
    EXPECT_EQ(RecoveredText::strippedPrintableText("a\xff\x80z"), "az");
}

TEST(RecoveredTextTest, NormalizedRecoveredText) {
    // Each run of spaces and tabs becomes one space and lines are trimmed. Every break becomes one
    // blank line, whether it is CR LF, a lone CR, or several breaks with blank lines between them.
    EXPECT_EQ(RecoveredText::normalizedRecoveredText("  first \t  line\r\n   \r\nsecond\tline  \rthird"),
              "first line\n\nsecond line\n\nthird");
    EXPECT_EQ(RecoveredText::normalizedRecoveredText("a\u2028b\fc\vd"), "a\n\nb\n\nc\n\nd");
    EXPECT_EQ(RecoveredText::normalizedRecoveredText(" \r\n\t"), "");
}

TEST(RecoveredTextTest, ReadableSegments) {
    const std::string bytes = std::string("hello\0hi\xff", 9) + "world!";
    EXPECT_EQ(RecoveredText::readableSegments(bytes, 5), (Texts{"hello", "world!"}));
    // The dollar sign ends a run here although it is printable ASCII, while the colon, space and
    // parentheses continue it.
    EXPECT_EQ(RecoveredText::readableSegments("price: 10$ total (net) ok", 5),
              (Texts{"price: 10", " total (net) ok"}));
    EXPECT_EQ(RecoveredText::readableSegments("abcd\r\nef", 8), (Texts{}));  // CR LF counts as one character
    EXPECT_EQ(RecoveredText::readableSegments("abcd\r\nefg", 8), (Texts{"abcd\r\nefg"}));
    // The two-byte letter splits the text, and a minimum of 3 still keeps the three-letter run
    // before it.
    EXPECT_EQ(RecoveredText::readableSegments("caf\u00e9 au lait", 3), (Texts{"caf", " au lait"}));
    EXPECT_EQ(RecoveredText::readableSegments("", 0), (Texts{}));
}

TEST(RecoveredTextTest, ReadableSegmentsStopAt400) {
    std::string bytes;
    // Each of the 450 runs is long enough and ends at a control byte, so only the cap of 400
    // limits the result.
    for (int i = 0; i < 450; ++i) bytes += "segment-" + std::to_string(i) + '\x01';
    const auto segments = RecoveredText::readableSegments(bytes, 5);
    ASSERT_EQ(segments.size(), 400u);
    EXPECT_EQ(segments.front(), "segment-0");
    EXPECT_EQ(segments.back(), "segment-399");
}

TEST(RecoveredTextTest, EmbeddedJSONObjects) {
    const auto texts = [](std::string_view text) {
        Texts dumped;
        for (const auto& object : RecoveredText::extractEmbeddedJSONObjects(text))
            dumped.push_back(object.dump());
        return dumped;
    };
    EXPECT_EQ(texts("x\x01}garbage{\"a\":1}tail"), (Texts{R"({"a":1})"}));
    EXPECT_EQ(texts(R"({"a":1}{"b":{"c":2}})"), (Texts{R"({"a":1})", R"({"b":{"c":2}})"}));
    EXPECT_EQ(texts(R"(pre {"t":"has } and { and \" inside"} post)"),
              (Texts{R"({"t":"has } and { and \" inside"})"}));
    // An invalid outer span yields nothing, and the valid object inside it is not returned on its
    // own.
    EXPECT_EQ(texts(R"({broken {"inner":1} })"), (Texts{}));
    EXPECT_EQ(texts(R"({"open":1)"), (Texts{}));
    // A lone quote before an object hides it until the next quote.
    EXPECT_EQ(texts(R"(" {"a":1} {"b":2})"), (Texts{}));
    EXPECT_EQ(texts(R"(" x" {"b":2})"), (Texts{R"({"b":2})"}));
}

}  // namespace
}  // namespace tolva
