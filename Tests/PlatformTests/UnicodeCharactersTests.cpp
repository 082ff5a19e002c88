/*
 * Checks the single-code-point helpers: reading UTF-8 one scalar at a time, the numeric, control
 * and bidirectional-control predicates, and word capitalization. Capitalization is the one helper
 * here that follows the process locale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UnicodeCharacters.h"
#include "TestSupport/ScopedLocale.h"

namespace tolva::text {
namespace {

TEST(UnicodeCharactersTests, WalksCodePointsAndReplacesEachIllFormedSubpart) {
    const std::string s = "a\u00E9\xF0\x9F\x98\x80\xC3(\xFF";
    std::vector<char32_t> seen;
    // The loop has no step of its own, so each nextCodePoint call must move i past at least one
    // byte. A lead byte followed by '(' yields one replacement and leaves '(' to be read as
    // itself.
    for (std::size_t i = 0; i < s.size();) seen.push_back(nextCodePoint(s, i));
    EXPECT_EQ(seen, (std::vector<char32_t>{U'a', U'\u00E9', U'\U0001F600', U'\uFFFD', U'(', U'\uFFFD'}));
}

TEST(UnicodeCharactersTests, NumericCoversEveryScriptsDigitsAndOtherNumbers) {
    for (char32_t c : {U'0', U'9', U'\u0663', U'\u0967', U'\uFF15', U'\u2167', U'\u00BD', U'\u2460'})
        EXPECT_TRUE(isNumeric(c)) << std::hex << static_cast<uint32_t>(c);
    for (char32_t c : {U'a', U'.', U'-', U' ', U'v', U'\uFFFD'})
        EXPECT_FALSE(isNumeric(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(UnicodeCharactersTests, ControlsAreTheTwoCcRanges) {
    for (char32_t c : {U'\0', U'\t', U'\n', U'\u001F', U'\u007F', U'\u0085', U'\u009F'})
        EXPECT_TRUE(isControl(c));
    for (char32_t c : {U' ', U'~', U'\u00A0', U'\u200B', U'\u2028'}) EXPECT_FALSE(isControl(c));
}

TEST(UnicodeCharactersTests, BidiControlsAreTheDirectionalFormattingCharacters) {
    for (char32_t c : {U'\u061C', U'\u200E', U'\u200F', U'\u202A', U'\u202E', U'\u2066', U'\u2069'})
        EXPECT_TRUE(isBidiControl(c)) << std::hex << static_cast<uint32_t>(c);
    for (char32_t c : {U'a', U'\u05D0', U'\u200B', U'\u200D', U'\u2028', U'\u206A', U'\u0000'})
        EXPECT_FALSE(isBidiControl(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(UnicodeCharactersTests, CapitalizesEachWordAndKeepsTheWhiteSpace) {
    EXPECT_EQ(capitalized("my cool skill"), "My Cool Skill");
    EXPECT_EQ(capitalized("pdf OCR"), "Pdf Ocr");
    EXPECT_EQ(capitalized("  two\tWORDS  "), "  Two\tWords  ");
    // A letter right after a digit starts a word, so "1st" becomes "1St". Accented letters change
    // case just as ASCII ones do.
    EXPECT_EQ(capitalized("1st \u00E9T\u00C9"), "1St \u00C9t\u00E9");
    EXPECT_EQ(capitalized(""), "");
    // Under the Turkish locale a lowercase i capitalizes to dotted capital I, unlike the
    // locale-free case mapping of the text helpers.
    testing::ScopedLocale turkish("tr_TR");
    EXPECT_EQ(capitalized("istanbul"), "\u0130stanbul");
}

}  // namespace
}  // namespace tolva::text
