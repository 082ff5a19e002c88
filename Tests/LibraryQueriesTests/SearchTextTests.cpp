#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "LibraryQueries/Internal/SearchText.h"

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

// Texts whose matching form differs from their ASCII-lowered form: a score of ASCII tokens taken
// from the ASCII-lowered text is only right where the ASCII runs stay as they are.
TEST(SearchTextTests, ScoresNonASCIITextsAsTheirFullMatchingForm) {
    struct Case {
        const char* query;
        const char* text;
        double score;
    };
    const Case cases[] = {
        {"parser", "PaRsEr r\u00e9sum\u00e9 PARSER", 2},
        {"parser", "parser\u2713", 1},  // at the edges of a non-ASCII text
        {"parser", "\u2713parser", 1},
        {"parser", "parse\u0072\u0301 parser", 1},  // a combining mark makes the r a ŕ
        {"parse", "parse\u0072\u0301", 1},
        {"e", "caf\u0065\u0301 \u00e9t\u00e9", 0},  // e and its acute are é
        {"n", "\u006e\u0303o \u00f1", 0},           // ñ decomposed and composed
        {"kelvin", "3 \u212Aelvin", 1},             // the Kelvin sign is k
        {"i", "\u0130", 1},                         // İ lower-cases to i and a combining dot
        {"a;b", "a\u037Eb", 1},                     // the Greek question mark is ;
        {"`x", "\u1FEFx", 1},                       // varia is `
        {"=", "a \u003D\u0338 b", 0},               // = and a long solidus overlay are ≠
        {"parser", "\xC3parser\xE2\x84", 1},        // invalid bytes stand apart
        {"parser", "\xCCparser", 1},
        {"r\u00e9sum\u00e9", "R\u00c9SUM\u00c9 re\u0301sume\u0301", 2},
    };
    for (TokenMatcher::Method method : kMethods) {
        for (const Case& c : cases) {
            const TokenMatcher tokens(SearchText::tokens(c.query), method);
            EXPECT_EQ(SearchText::score(tokens, c.text), c.score) << c.query << " in " << c.text;
            EXPECT_EQ(SearchText::score(tokens, c.text),
                      static_cast<double>(tokens.occurrences(SearchText::matchingForm(c.text))))
                << c.query << " in " << c.text;
        }
    }
}

// Every character of the Basic Multilingual Plane after every character a token may hold next
// to it: the score is what counting in the full matching form gives.
TEST(SearchTextTests, ScoresEveryCharacterNextToASCIIAsTheFullMatchingFormDoes) {
    std::vector<std::string> tokens;
    for (char c = 0x21; c < 0x7F; ++c) {
        if (c < 'A' || c > 'Z') tokens.emplace_back(1, c);
    }
    const TokenMatcher matcher(tokens);
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string character;
        if (c < 0x800) {
            character = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            character = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
        }
        std::string text;
        for (const char* before : {"abcdefghijklmnopqrstuvwxyz", "AEIKOUZ", "=<>;`!"}) {
            for (const char* letter = before; *letter; ++letter) text.append(1, *letter).append(character);
        }
        ASSERT_EQ(SearchText::score(matcher, text),
                  static_cast<double>(matcher.occurrences(SearchText::matchingForm(text))))
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

// The snippet of texts read one by one is the snippet of the texts joined by line feeds.
TEST(SearchTextTests, JoinedSnippetIsTheSnippetOfTheJoinedTexts) {
    struct Case {
        std::vector<std::string> tokens;
        std::vector<std::string> parts;
    };
    std::vector<Case> cases = {
        {{"needle"}, {"Title", "", "preview", "a NEEDLE here", "more"}},
        {{"needle"}, {"Title needle", "", "", std::string(500, 'x')}},
        {{"absent"}, {"Title", "sub", "preview", std::string(300, 'q')}},
        {{"absent"}, {}},
        {{"absent"}, {""}},
        {{"x"}, {"", "", "", ""}},
        {{"beta", "alpha"}, {"alpha first", std::string(100, '.'), "then beta", "beta again"}},
        {{"gamma", "beta", "alpha"}, {"alpha", "beta", "none"}},
        // The window ends in later texts, across carriage returns and line feeds.
        {{"end"}, {"end", "a\r", "\r", "b\r\n", std::string(170, 'c'), "\r", "", "d\r", "e", "f"}},
        {{"end"}, {std::string(55, 'p') + "end" + std::string(177, 's') + "\r", "next", "last"}},
        {{"end"}, {std::string(55, 'p') + "end" + std::string(176, 's') + "\r", "\nnext", "last"}},
        {{"end"}, {std::string(55, 'p') + "end" + std::string(178, 's'), "next"}},
        {{"end"}, {"end"}},
        // Characters the matching form changes, combining marks at the start of a text, broken bytes.
        {{"caf\u00e9"}, {"\u0130\u0130 CAFE", "\u0301 and cafe\u0301", "\u00e9" + std::string(200, 'z')}},
        {{"\u00e9"}, {"e", "\u0301\u0301", "x\xE2\x84", "\u00e9t\u00e9"}},
        {{"z"}, {std::string(70, '\n'), "\U0001F1EB\U0001F1F7z\U0001F1EB\U0001F1F7", "\u0915\u094D\u0937"}},
    };
    std::mt19937 random(11);
    const char* pieces[] = {"a", "b", "A", "\r", "\n", " ", "\u00e9", "e\u0301", "\u0301", "\u0130", "\t"};
    auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        return text;
    };
    for (int i = 0; i < 100; ++i) cases[cases.size() - 1].parts.push_back("x\r");  // each one character
    for (int i = 0; i < 300; ++i) {
        Case c;
        for (std::size_t t = 0, n = 1 + random() % 3; t < n; ++t)
            c.tokens.push_back(randomText(1 + random() % 2));
        for (std::size_t p = 0, n = random() % 6; p < n; ++p) c.parts.push_back(randomText(random() % 120));
        cases.push_back(std::move(c));
    }
    for (TokenMatcher::Method method : kMethods) {
        for (const Case& c : cases) {
            std::vector<std::string> tokens;
            for (const std::string& token : c.tokens) {
                std::string form = SearchText::matchingForm(token);
                if (!form.empty() && form.find_first_of(" \t\r\n") == std::string::npos)
                    tokens.push_back(form);
            }
            if (tokens.empty()) continue;
            const TokenMatcher matcher(tokens, method);
            std::string joined;
            for (std::size_t p = 0; p < c.parts.size(); ++p) joined += (p == 0 ? "" : "\n") + c.parts[p];
            std::size_t read = 0;
            std::string snippet = SearchText::joinedSnippet(
                [&]() -> std::optional<std::string_view> {
                    if (read == c.parts.size()) return std::nullopt;
                    return c.parts[read++];
                },
                matcher);
            EXPECT_EQ(snippet, SearchText::snippet(joined, matcher))
                << tokens[0] << " in " << joined << " by " << methodName(method);
        }
    }
    // A long conversation is read only up to its snippet.
    std::size_t read = 0;
    const std::string part(100, 'x');
    std::string snippet = SearchText::joinedSnippet(
        [&]() -> std::optional<std::string_view> {
            if (++read > 1000) return std::nullopt;
            return read == 1 ? std::string_view("needle") : std::string_view(part);
        },
        TokenMatcher({"needle"}));
    EXPECT_EQ(read, 3u);  // the match, and the two texts the window reaches into
    EXPECT_EQ(snippet, "needle\n" + part + "\n" + part.substr(0, 180 - 102));
}

}  // namespace
}  // namespace tolva
