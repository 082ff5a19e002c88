/*
 * Checks the Regex wrapper on UTF-8 text: every match and capture group reports byte offsets into
 * the caller's own string, groups that did not take part report npos, and ill-formed bytes read as
 * U+FFFD. The helper expectGroupsMatchOffsets checks that each group's text is exactly the slice
 * its offsets name, so an offset that drifts past a multibyte character fails anywhere in a match.
 * Further tests cover option flags, whole-string and search queries, dollar-syntax replacement,
 * bad patterns throwing Error, large inputs, the backtracking limit and one Regex shared by
 * threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Error.h"
#include "Platform/Regex.h"

namespace tolva {
namespace {

constexpr std::size_t npos = std::string::npos;

// Every participating group's text is the slice of the input its byte offsets name.
void expectGroupsMatchOffsets(const Regex::Match& match, std::string_view text) {
    for (std::size_t g = 0; g < match.groups.size(); ++g) {
        // A group that took no part in the match has no text, and its start must then be npos.
        if (!match.groups[g]) {
            EXPECT_EQ(match.starts[g], npos);
            continue;
        }
        EXPECT_EQ(*match.groups[g], text.substr(match.starts[g], match.ends[g] - match.starts[g]));
    }
}

TEST(RegexTests, MatchesReportUTF8ByteOffsets) {
    const std::string text = "héllo wörld \U0001F600 x";
    const auto matches = Regex("(\\p{L})(\\p{L}*)").allMatches(text);
    ASSERT_EQ(matches.size(), 3u);
    struct Expected {
        std::string whole;
        std::size_t start, end;
    } expected[] = {{"héllo", 0, 6}, {"wörld", 7, 13}, {"x", 19, 20}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(matches[i].group(0), expected[i].whole);
        EXPECT_EQ(matches[i].starts[0], expected[i].start);
        EXPECT_EQ(matches[i].ends[0], expected[i].end);
        expectGroupsMatchOffsets(matches[i], text);
    }
    // For "x" the first group takes the only letter, so \p{L}* matches nothing and group 2 is an
    // empty string, not absent.
    EXPECT_EQ(matches[2].group(2), "");
}

TEST(RegexTests, GroupsOutsideTheMatchAndAbsentGroups) {
    const auto alternatives = Regex("(a)|(b)").firstMatch("xb");
    ASSERT_TRUE(alternatives);
    EXPECT_FALSE(alternatives->group(1));
    EXPECT_EQ(alternatives->starts[1], npos);
    EXPECT_EQ(alternatives->ends[1], npos);
    EXPECT_EQ(alternatives->group(2), "b");

    // A look-behind group lies before its match: offsets must still map back correctly.
    const std::string text = "aééx ééx";
    const auto matches = Regex("(?<=(éé))x").allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    // In "aééx ééx" the bytes run a at 0, é at 1 and 3, x at 5, space at 6, é at 7 and 9, x at 11,
    // so each look-behind group ends where its x begins.
    EXPECT_EQ(matches[0].starts[0], 5u);
    EXPECT_EQ(matches[0].starts[1], 1u);
    EXPECT_EQ(matches[0].ends[1], 5u);
    EXPECT_EQ(matches[1].starts[0], 11u);
    EXPECT_EQ(matches[1].starts[1], 7u);
    for (const auto& match : matches) expectGroupsMatchOffsets(match, text);

    // Here the second match's group starts inside the first match.
    const std::string overlapping = "éééxx";
    const auto pairs = Regex("(?<=(..))x").allMatches(overlapping);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].group(1), "éx");
    // Each é takes two bytes, so the x's sit at 6 and 7; the second match looks back over the é at
    // 4 and the first x, giving "éx" at 4..8.
    EXPECT_EQ(pairs[1].starts[1], 4u);
    for (const auto& match : pairs) expectGroupsMatchOffsets(match, overlapping);
}

TEST(RegexTests, SupplementaryAndIllFormedInputKeepOffsetsIntoTheGivenBytes) {
    const std::string emoji = "ab\U0001F600x";
    const auto match = Regex(".(x)").firstMatch(emoji);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->starts[0], 2u);
    // The dot takes the whole four-byte emoji at 2..6, so the x group starts at 6.
    EXPECT_EQ(match->starts[1], 6u);
    expectGroupsMatchOffsets(*match, emoji);

    // Each ill-formed subpart reads as one U+FFFD.
    const std::string broken =
        "a\xFF\xE2\x82"
        "bc";
    const auto replacements = Regex("\\x{FFFD}").allMatches(broken);
    ASSERT_EQ(replacements.size(), 2u);
    // A lone 0xFF at 1 is one subpart; 0xE2 0x82 is an unfinished three-byte sequence read as a
    // single U+FFFD spanning 2..4, which leaves b at 4 and c at 5.
    EXPECT_EQ(replacements[0].starts[0], 1u);
    EXPECT_EQ(replacements[1].starts[0], 2u);
    EXPECT_EQ(replacements[1].ends[0], 4u);
    const auto after = Regex("b(c)").firstMatch(broken);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->starts[1], 5u);
    expectGroupsMatchOffsets(*after, broken);
}

TEST(RegexTests, EmptyMatchesAdvanceThroughTheText) {
    const auto matches = Regex("x*").allMatches("aé");
    // The empty matches fall at 0, at 1 before é and at the end, 3: the scan steps over é's two
    // bytes whole.
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1].starts[0], 1u);
    EXPECT_EQ(matches[2].starts[0], 3u);
    // An empty match at each of the three boundaries of "ab" inserts one "-".
    EXPECT_EQ(Regex("x*").replaceAll("ab", "-"), "-a-b-");
}

TEST(RegexTests, OptionsMapToICUFlags) {
    EXPECT_FALSE(Regex("abc").search("xABCx"));
    EXPECT_TRUE(Regex("abc", {.caseInsensitive = true}).search("xABCx"));
    EXPECT_FALSE(Regex("a.b").search("a\nb"));
    EXPECT_TRUE(Regex("a.b", {.dotMatchesLineSeparators = true}).search("a\nb"));
    EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
    EXPECT_TRUE(Regex("^b$", {.anchorsMatchLines = true}).search("a\nb\nc"));
    // Inline flags work without options.
    EXPECT_TRUE(Regex("(?i)straße").search("STRAẞE"));
}

TEST(RegexTests, WholeMatchAndSearch) {
    const Regex digits("\\d+");
    EXPECT_TRUE(digits.matchesWhole("123"));
    EXPECT_FALSE(digits.matchesWhole("123a"));
    EXPECT_FALSE(digits.matchesWhole(""));
    EXPECT_TRUE(digits.search("ab12"));
    EXPECT_FALSE(digits.search("abc"));
    EXPECT_FALSE(digits.firstMatch("abc"));
}

TEST(RegexTests, TextOfATemporaryIsReadForTheWholeCall) {
    const Regex word("(w\\w+)");
    // The temporary string is destroyed at the end of this statement, yet its group is read
    // afterwards, so the match must hold its own text.
    const auto match = word.firstMatch(std::string("hello ") + "world");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->group(1), "world");
    EXPECT_EQ(word.allMatches(std::string("wa wb wc")).size(), 3u);
}

TEST(RegexTests, ReplaceAllUsesDollarGroupSyntax) {
    struct Case {
        std::string pattern, text, replacement, expected;
    } cases[] = {
        {"(\\w+)@(\\w+)", "me@host, you@there", "$2 at $1", "host at me, there at you"},
        {"é+", "cafééé crème", "e", "cafe crème"},
        {"\\d", "a1b2", "\\$", "a$b$"},
        {"none", "unchanged text", "x", "unchanged text"},
        {"(?<name>b)", "abc", "[${name}]", "a[b]c"},
        {"b",
         "a\xFF"
         "b",
         "c", "a\uFFFDc"},
    };
    // In the last case the stray 0xFF before b comes out as U+FFFD in the result.
    for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).replaceAll(c.text, c.replacement), c.expected);
    // The pattern has only one group, so a reference to group 2 throws.
    EXPECT_THROW(Regex("(a)").replaceAll("a", "$2"), Error);
}

TEST(RegexTests, InvalidPatternsThrow) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "*", "\\p{NoSuchProperty}"}) {
        EXPECT_THROW(Regex{pattern}, Error) << pattern;
    }
}

TEST(RegexTests, LargeTextsMapEveryMatchCorrectly) {
    std::string text;
    // Every entry adds multibyte characters, so an offset error would grow with the index;
    // checking every 997th match and the last spreads the checks over the whole text.
    for (int i = 0; i < 20000; ++i) text += "wörd" + std::to_string(i) + " \U0001F600 ";
    const auto matches = Regex("w(ö)rd(\\d+)").allMatches(text);
    ASSERT_EQ(matches.size(), 20000u);
    for (std::size_t i = 0; i < matches.size(); i += 997) {
        EXPECT_EQ(matches[i].group(2), std::to_string(i));
        expectGroupsMatchOffsets(matches[i], text);
    }
    expectGroupsMatchOffsets(matches.back(), text);
}

TEST(RegexTests, RunningOutOfBacktrackingMemoryEndsTheScanQuietly) {
    // Each repetition of the group keeps a backtracking frame; ICU gives up long before the "x".
    const std::string hostile = std::string(300000, 'a') + "x";
    const Regex pattern("(?:(a)|b)*x");
    // The text does match in principle, but the scan ends with no result and no exception, and
    // search and replaceAll then report nothing and leave the text as it is.
    EXPECT_NO_THROW(EXPECT_TRUE(pattern.allMatches(hostile).empty()));
    EXPECT_FALSE(pattern.search(hostile));
    EXPECT_EQ(pattern.replaceAll(hostile, "-"), hostile);
}

TEST(RegexTests, OnePatternServesManyThreads) {
    const Regex pattern("(\\p{Lu})\\w*");
    std::vector<std::size_t> counts(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&, t] {
            // Each thread adds only to its own element, so the counts need no lock; Alpha, Gamma
            // and Δelta make 3 matches per call, 600 over 200 calls.
            for (int i = 0; i < 200; ++i) counts[t] += pattern.allMatches("Alpha beta Gamma Δelta").size();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counts, std::vector<std::size_t>(4, 600));
}

}  // namespace
}  // namespace tolva
