#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LibraryQueries/SearchText.h"

namespace tolva {
namespace {

using ::testing::ElementsAre;

TEST(SearchTextTests, TokensSplitAtWhiteSpaceAndLowerCase) {
    EXPECT_THAT(SearchText::tokens("  Foo\tBAR\n"), ElementsAre("foo", "bar"));
    EXPECT_THAT(SearchText::tokens("foo foo"), ElementsAre("foo", "foo"));
    EXPECT_THAT(SearchText::tokens("ΟΔΟΣ\u00a0x\u3000Y"), ElementsAre("οδοσ", "x", "y"));  // no final sigma
    EXPECT_TRUE(SearchText::tokens(" \n\t ").empty());
}

TEST(SearchTextTests, ScoresCountNonOverlappingOccurrences) {
    struct Case {
        const char* query;
        const char* text;
        double score;
    };
    const Case cases[] = {
        {"aa", "aaa", 1},
        {"aa", "aaaa", 2},
        {"test testing", "Testing", 2},
        {"foo foo", "foo bar foo", 4},
        {"log", "the catalog", 1},
        {"caf\u00e9", "CAFE\u0301 and caf\u00e9", 2},  // composed and decomposed letters match
        {"e", "caf\u00e9", 0},
        {"", "anything", 0},
        {"x", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchText::score(SearchText::tokens(c.query), c.text), c.score)
            << c.query << " in " << c.text;
    }
}

TEST(SearchTextTests, SnippetStandsAroundTheFirstTokenThatOccurs) {
    std::string text = "0123456789needle" + std::string(984, 'z');
    EXPECT_EQ(SearchText::snippet(text, {"needle"}), text.substr(0, 10 + 6 + 180));

    std::string far = std::string(100, 'a') + "MATCH" + std::string(300, 'b');
    EXPECT_EQ(SearchText::snippet(far, {"match"}), far.substr(40, 60 + 5 + 180));

    // The first token of the query wins, not the earliest match in the text.
    std::string both = "alpha " + std::string(200, '.') + " beta";
    EXPECT_EQ(SearchText::snippet(both, {"beta", "alpha"}), both.substr(both.size() - 4 - 60));

    // Offsets found in the lower-cased copy hold in the unchanged text, even where lower-casing
    // makes a letter longer.
    std::string dotted;
    for (int i = 0; i < 70; ++i) dotted += "\u0130";
    dotted += "key";
    EXPECT_EQ(SearchText::snippet(dotted, {"key"}), dotted.substr(10 * 2));

    EXPECT_EQ(SearchText::snippet("  \n padded needle \n ", {"needle"}), "padded needle");
    EXPECT_EQ(SearchText::snippet("title\n\n\nneedle", {"title"}), "title\n\n\nneedle");
    EXPECT_EQ(SearchText::snippet(std::string(300, 'q'), {"absent"}), std::string(240, 'q'));
    EXPECT_EQ(SearchText::snippet("", {"x"}), "");
}

}  // namespace
}  // namespace tolva
