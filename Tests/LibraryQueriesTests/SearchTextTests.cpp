#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "LibraryQueries/SearchText.h"

namespace tolva {
namespace {

using ::testing::ElementsAre;

constexpr TokenMatcher::Method kMethods[] = {TokenMatcher::Method::automatic, TokenMatcher::Method::eachToken,
                                             TokenMatcher::Method::automaton};

std::string methodName(TokenMatcher::Method method) {
    return method == TokenMatcher::Method::automaton   ? "automaton"
           : method == TokenMatcher::Method::eachToken ? "each token"
                                                       : "automatic";
}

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
    for (TokenMatcher::Method method : kMethods) {
        for (const Case& c : cases) {
            EXPECT_EQ(SearchText::score(TokenMatcher(SearchText::tokens(c.query), method), c.text), c.score)
                << c.query << " in " << c.text << " by " << methodName(method);
        }
    }
}

TEST(SearchTextTests, SnippetStandsAroundTheFirstTokenThatOccurs) {
    for (TokenMatcher::Method method : kMethods) {
        auto snippet = [&](std::string_view text, std::vector<std::string> tokens) {
            return SearchText::snippet(text, TokenMatcher(std::move(tokens), method));
        };
        std::string text = "0123456789needle" + std::string(984, 'z');
        EXPECT_EQ(snippet(text, {"needle"}), text.substr(0, 10 + 6 + 180));

        std::string far = std::string(100, 'a') + "MATCH" + std::string(300, 'b');
        EXPECT_EQ(snippet(far, {"match"}), far.substr(40, 60 + 5 + 180));

        // The first token of the query wins, not the earliest match in the text.
        std::string both = "alpha " + std::string(200, '.') + " beta";
        EXPECT_EQ(snippet(both, {"beta", "alpha"}), both.substr(both.size() - 4 - 60));

        // Offsets found in the lower-cased copy hold in the unchanged text, even where lower-casing
        // makes a letter longer.
        std::string dotted;
        for (int i = 0; i < 70; ++i) dotted += "\u0130";
        dotted += "key";
        EXPECT_EQ(snippet(dotted, {"key"}), dotted.substr(10 * 2));

        EXPECT_EQ(snippet("  \n padded needle \n ", {"needle"}), "padded needle");
        EXPECT_EQ(snippet("title\n\n\nneedle", {"title"}), "title\n\n\nneedle");
        EXPECT_EQ(snippet(std::string(300, 'q'), {"absent"}), std::string(240, 'q'));
        EXPECT_EQ(snippet("", {"x"}), "");
    }
}

// The one-pass automaton gives what looking for each token on its own gives: scores, the first
// match and snippets, over overlapping, nested, repeated and non-ASCII tokens.
TEST(SearchTextTests, OnePassMatchesEachTokenOnItsOwn) {
    struct Case {
        std::vector<std::string> tokens;
        std::string text;
    };
    std::vector<Case> cases = {
        {{"he", "she", "his", "hers"}, "ushers and his sheep, hershey"},
        {{"a", "aa", "aaa", "aaaa"}, std::string(11, 'a')},
        {{"ab", "ab", "b", "abab"}, "abababab babab"},
        {{"zeta", "eta", "ta", "a", "at"}, "zetta beta zeta data"},
        {{"caf\u00e9", "\u00e9", "\u0130", "x"}, "caf\u00e9 \u00e9t\u00e9 \u0130\u0130 x"},
        {{"missing", "absent", "none", "nil"}, "nothing here matches at all"},
        {{"tail", "ail", "il", "l"}, "the detail is in the tail"},
    };
    // Many words at once, as a pasted paragraph gives, and random small alphabets where tokens
    // overlap and nest often.
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) many.push_back("w" + std::to_string(i * 7 % 1000));
    cases.push_back({many, "w1 w14 w700 w7000 w21w28 w999 w0w0"});
    std::mt19937 random(7);
    auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += "abc"[random() % 3];
        return text;
    };
    for (int i = 0; i < 200; ++i) {
        Case c;
        for (std::size_t t = 0, n = 1 + random() % 8; t < n; ++t)
            c.tokens.push_back(randomText(1 + random() % 4));
        c.text = randomText(random() % 400);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        const TokenMatcher each(c.tokens, TokenMatcher::Method::eachToken);
        const TokenMatcher automaton(c.tokens, TokenMatcher::Method::automaton);
        EXPECT_EQ(automaton.occurrences(c.text), each.occurrences(c.text)) << c.text;
        auto first = automaton.firstMatch(c.text), expected = each.firstMatch(c.text);
        ASSERT_EQ(first.has_value(), expected.has_value()) << c.text;
        if (first) {
            EXPECT_EQ(first->token, expected->token) << c.text;
            EXPECT_EQ(first->at, expected->at) << c.text;
        }
        EXPECT_EQ(SearchText::score(automaton, c.text), SearchText::score(each, c.text)) << c.text;
        EXPECT_EQ(SearchText::snippet(c.text, automaton), SearchText::snippet(c.text, each)) << c.text;
    }
}

}  // namespace
}  // namespace tolva
