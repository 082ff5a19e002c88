/*
 * Tests the whole-string UTF-8 helpers: white-space sets and trimming, grapheme-cluster counting
 * and cutting, locale-free case mapping and folding, NFC, several orderings, and UTF-8 validation
 * and sanitizing. Throughout, an ill-formed byte is expected to count as one non-space unit or to
 * become U+FFFD, never to vanish. The localized orderings follow whatever locale ScopedLocale
 * pins. The cluster and collation helpers are also run from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UnicodeText.h"
#include "TestSupport/ScopedLocale.h"

namespace tolva::text {
namespace {

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // one ZWJ sequence
// An emoji followed by a skin-tone modifier, which the cluster rules keep together as one
// grapheme.
const std::string kThumbsUpMedium = "\U0001F44D\U0001F3FD";
const std::string kFlags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";  // DE FR

TEST(UnicodeTextTests, WhitespaceSetIsSeparatorsPlusControlsNineToThirteenAndNextLine) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(isWhitespaceOrNewline(c)) << std::hex << static_cast<uint32_t>(c);
    }
    // Among the C0 controls only 9 to 13 count, so 0 and 1C to 1F do not. Format characters such
    // as zero width space and the byte order mark are outside the set too.
    for (char32_t c : {U'a', U'\0', U'\u001C', U'\u001F', U'\u180E', U'\u200B', U'\uFEFF', U'\U0001F600'}) {
        EXPECT_FALSE(isWhitespaceOrNewline(c)) << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(UnicodeTextTests, TrimmingRemovesOnlyTheWhitespaceSetAtBothEnds) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"", ""},
        {"  a b \n", "a b"},
        {" \t\r\n\v\f ", ""},
        {"\u00A0\u3000x\u2029\u0085", "x"},
        {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
        {"\u2003é\u2003", "é"},
        {" x\xFF ", "x\xFF"},       // an ill-formed byte is not white space and stays as it was
        {"\xE2\x80 ", "\xE2\x80"},  // a truncated sequence at the end
        {"a\u00A0\u00A0", "a"},
    };
    // Trimming stops at the first code point outside the set. A zero width space or byte order
    // mark at either end therefore survives, and a stray or truncated sequence ends the scan as a
    // non-space unit.
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.input), c.expected) << c.input;
}

TEST(UnicodeTextTests, BlankMeansNothingButWhitespace) {
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \n\t\u3000\u2028"));
    // Zero width space is invisible but not in the set, so the text is not blank; the same holds
    // for a stray byte between spaces.
    EXPECT_FALSE(isBlank("\u200B"));
    EXPECT_FALSE(isBlank(" \xFF "));
    EXPECT_FALSE(isBlank(" . "));
}

TEST(UnicodeTextTests, GraphemeCountCountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"\r\n\r\n", 2},
        {"\n\r", 2},
        {"\r\r\n", 2},
        {"e\u0301", 1},
        {"ae\u0301\u0302x", 3},
        {"abc e\u0301 def", 9},
        {"a\r\n\u0301", 3},  // nothing joins a line break
        {kFamily, 1},
        {kFamily + "x" + kFamily, 3},
        {kThumbsUpMedium, 1},
        {kFlags, 2},
        {kFlags + "\U0001F1E9", 3},
        {"\u1100\u1161\u11A8", 1},  // Hangul jamo make one syllable
        {"x\u06001", 2},            // a prepended mark joins the digit after it
        {"a\xFF"
         "b",
         3},
        {"日本語", 3},
    };
    // Only CR followed by LF joins, so a lone CR, LF then CR, and a mark after a line break each
    // stay apart. Regional indicators pair from the start, so a fifth one after two flags is a
    // cluster of its own. A stray byte counts as one cluster.
    for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
}

TEST(UnicodeTextTests, PrefixAndSuffixCutBetweenWholeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix, suffix;
    } cases[] = {
        {"abc", 0, "", ""},
        {"abc", 2, "ab", "bc"},
        {"abc", 10, "abc", "abc"},
        {"a\r\nb", 2, "a\r\n", "\r\nb"},
        {"e\u0301x", 1, "e\u0301", "x"},
        {"xe\u0301", 1, "x", "e\u0301"},
        {kFamily + "x", 1, kFamily, "x"},
        {"x" + kFamily, 1, "x", kFamily},
        {kFlags, 1, "\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"},
        {"ab" + kThumbsUpMedium + "cd", 3, "ab" + kThumbsUpMedium, kThumbsUpMedium + "cd"},
    };
    // A count above the cluster total gives the whole text and zero gives nothing. No cut falls
    // inside CR LF, a combining sequence, a ZWJ sequence or a flag pair.
    for (const auto& c : cases) {
        EXPECT_EQ(prefixGraphemes(c.text, c.count), c.prefix) << c.text << " " << c.count;
        EXPECT_EQ(suffixGraphemes(c.text, c.count), c.suffix) << c.text << " " << c.count;
    }
}

TEST(UnicodeTextTests, PrefixAndSuffixOfEveryLengthRebuildTheText) {
    const std::string text =
        "Hi \r\n" + kFamily + " cafe\u0301 " + kFlags + "\u06001 x\xFFy " + kThumbsUpMedium + "\r\nend";
    const std::size_t count = graphemeCount(text);
    // The 24 are: 4 in "Hi \r\n", 1 family, 6 in " café ", 2 flags, 1 for the prepended mark with
    // its digit, 5 in " x\xFFy ", 1 thumbs-up and 4 in "\r\nend".
    ASSERT_EQ(count, 24u);
    for (std::size_t k = 0; k <= count; ++k) {
        const std::string prefix = prefixGraphemes(text, k);
        EXPECT_EQ(graphemeCount(prefix), k);
        // A k-cluster prefix plus the suffix of the remaining count must give back the original
        // bytes. So neither cut may drop, split or replace anything, the stray byte included.
        EXPECT_EQ(prefix + suffixGraphemes(text, count - k), text) << k;
    }
}

TEST(UnicodeTextTests, CaseMappingIsFullAndPerCodePoint) {
    struct Case {
        std::string input, lower, upper;
    } cases[] = {
        {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
        {"ΑΣ", "ασ", "ΑΣ"},  // no final sigma
        {"ὈΔΥΣΣΕΎΣ", "ὀδυσσεύσ", "ὈΔΥΣΣΕΎΣ"},
        {"ας", "ας", "ΑΣ"},  // a final sigma already there stays
        {"İ", "i\u0307", "İ"},
        {"Straße", "straße", "STRASSE"},
        {"\uFB01x", "\uFB01x", "FIX"},
        {"ǅ", "ǆ", "Ǆ"},
        {"A\xFF", "a\uFFFD", "A\uFFFD"},
    };
    // Mapping is full, so one code point may become several, as with ß to SS or the fi ligature to
    // FI. Yet each code point is mapped alone: capital sigma lowercases to the medial form even at
    // a word's end, and a title-case digraph maps to its lower or upper form.
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.input), c.lower) << c.input;
        EXPECT_EQ(uppercased(c.input), c.upper) << c.input;
    }
}

TEST(UnicodeTextTests, CaseFoldingIsFullAndTheDefaultOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hello, World 42", "hello, world 42"},
        {"Straße", "strasse"},
        {"\u017Fo", "so"},   // long s
        {"\uFB01x", "fix"},  // ligature
        {"\u212A", "k"},     // Kelvin sign
        {"İ", "i\u0307"},    // not the Turkic dotless mapping
        {"ΑΣ ας", "ασ ασ"},
        {"A\xFF", "a\uFFFD"},
    };
    // Both sigma forms must fold to the same letter. The pinned Turkish locale must not change any
    // result.
    tolva::testing::ScopedLocale turkish("tr_TR");
    for (const auto& [input, folded] : cases) EXPECT_EQ(caseFolded(input), folded) << input;
}

TEST(UnicodeTextTests, CaseMappingIgnoresTheUsersLocale) {
    tolva::testing::ScopedLocale turkish("tr_TR");
    EXPECT_EQ(lowercased("I"), "i");
    EXPECT_EQ(uppercased("i"), "I");
    EXPECT_EQ(lowercased("Iş"), "iş");
}

TEST(UnicodeTextTests, NFCComposesAndReplacesIllFormedBytes) {
    EXPECT_EQ(nfc("e\u0301"), "é");
    EXPECT_EQ(nfc("é"), "é");
    EXPECT_EQ(nfc("plain"), "plain");
    // The Angstrom sign decomposes canonically to A with ring above. A leading jamo and a vowel
    // jamo compose to one precomposed syllable.
    EXPECT_EQ(nfc("\u212B"), "\u00C5");
    EXPECT_EQ(nfc("\u1100\u1161"), "\uAC00");
    // The replacement character sits between the e and the accent, so the accent no longer follows
    // a base it can compose with.
    EXPECT_EQ(nfc("e\xFF\u0301"), "e\uFFFD\u0301");
}

TEST(UnicodeTextTests, CanonicalEqualityIgnoresEncodingButNotCase) {
    EXPECT_TRUE(canonicallyEqual("é", "e\u0301"));
    EXPECT_TRUE(canonicallyEqual("\u212B", "\u00C5"));
    EXPECT_TRUE(canonicallyEqual("", ""));
    // Canonical equality only means equal after normalization: case still counts, and a bare e is
    // not é.
    EXPECT_FALSE(canonicallyEqual("é", "E\u0301"));
    EXPECT_FALSE(canonicallyEqual("a", "A"));
    EXPECT_FALSE(canonicallyEqual("e", "é"));
}

struct OrderCase {
    std::string a, b;
    int sign;  // of compare(a, b)
};

// Checks each pair both ways round.
void expectOrder(int (*compare)(std::string_view, std::string_view), const std::vector<OrderCase>& cases) {
    // The booleans subtract to -1, 0 or 1, so only the sign of compare is checked, not its size.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(compare(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Running each case reversed catches a compare that is not antisymmetric.
        EXPECT_EQ(sign(compare(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(UnicodeTextTests, CodePointOrderComparesScalarsOfCanonicalForms) {
    // The order is by scalar value after composition. "B" is below "a", and digits compare one at
    // a time, so "item10" is below "item9". A decomposed é becomes U+00E9, which is above both z
    // and f.
    expectOrder(codePointCompare, {
                                      {"B", "a", -1},
                                      {"item10", "item9", -1},
                                      {"", "a", -1},
                                      {"a", "ab", -1},
                                      {"abc", "abc", 0},
                                      {"é", "e\u0301", 0},
                                      {"z", "é", -1},
                                      {"\uFF61", "\U0001F600", -1},  // UTF-16 order would put the emoji first
                                      {"e\u0301", "f", 1},
                                  });
}

// The comparison tests and the sort-key tests share this list, so the two must agree case by case.
// The long pair differs in case across 200 characters, and only its last letters decide.
const std::vector<OrderCase> kLocalizedOrder = {
    {"a", "B", -1},          {"abc", "ABC", 0},
    {"item10", "item9", -1}, {"e", "é", -1},
    {"é", "e\u0301", 0},     {"", "", 0},
    {"", "\u200B", -1},  // the collator alone calls these equal
    {"", "a", -1},           {"zebra", "Äpfel", 1},
    {"a", "ab", -1},         {std::string(200, 'x') + "a", std::string(200, 'X') + "B", -1},
};

TEST(UnicodeTextTests, LocalizedComparisonIgnoresCaseButNotAccents) {
    expectOrder(localizedCaseInsensitiveCompare, kLocalizedOrder);
}

// The sort key orders texts exactly as the comparison does, the empty text first included.
TEST(UnicodeTextTests, SortKeysOrderLikeTheLocalizedComparison) {
    const auto keyCompare = [](std::string_view a, std::string_view b) {
        // The keys are compared as plain byte strings. This ordering matches the comparison only
        // if each key carries the whole comparison, including the tie break between the empty text
        // and zero width space.
        return localizedCaseInsensitiveSortKey(a).compare(localizedCaseInsensitiveSortKey(b));
    };
    expectOrder(keyCompare, kLocalizedOrder);
    // Swedish sorts ö after z, so a key must follow the locale pinned when it is made.
    tolva::testing::ScopedLocale swedish("sv_SE");
    EXPECT_GT(keyCompare("ö", "z"), 0);
}

TEST(UnicodeTextTests, PosixLocalesCompareLikeTheRootLocale) {
    // Each of these locales, the empty name included, must collate like the root locale. Byte
    // order would put "B" before "a"; here "a" sorts first and b equals B.
    for (const char* id : {"C", "POSIX", "en_US_POSIX", ""}) {
        tolva::testing::ScopedLocale pin(id);
        EXPECT_LT(localizedCaseInsensitiveCompare("a", "B"), 0) << id;
        EXPECT_GT(localizedCaseInsensitiveCompare("B", "a"), 0) << id;
        EXPECT_EQ(localizedCaseInsensitiveCompare("b", "B"), 0) << id;
    }
}

TEST(UnicodeTextTests, LocalizedComparisonFollowsThePinnedLocale) {
    EXPECT_LT(localizedCaseInsensitiveCompare("ö", "z"), 0);
    {
        tolva::testing::ScopedLocale swedish("sv_SE");
        EXPECT_GT(localizedCaseInsensitiveCompare("ö", "z"), 0);
    }
    // Leaving the block restores the earlier locale, and the comparison follows it again at once.
    EXPECT_LT(localizedCaseInsensitiveCompare("ö", "z"), 0);
}

TEST(UnicodeTextTests, LocalizedLessSortsNames) {
    std::vector<std::string> names = {"beta", "",       "Alpha",  "\u200B", "alpha2",
                                      "Zeta", "éclair", "eclair", "Beta"};
    // A stable sort keeps equal elements in input order, so "beta" stays ahead of "Beta" because
    // the two compare equal. "eclair" comes before "éclair" because of the accent, not because of
    // input order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveLess(a, b);
    });
    const std::vector<std::string> expected = {"",     "\u200B", "Alpha",  "alpha2", "beta",
                                               "Beta", "eclair", "éclair", "Zeta"};
    EXPECT_EQ(names, expected);
}

TEST(UnicodeTextTests, ThreadsKeepTheirOwnCollatorsAndIterators) {
    std::vector<std::thread> threads;
    // Each thread adds only to its own slot, so the counters need no lock. A nonzero slot names a
    // thread that saw a wrong answer.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 500; ++i) {
                failures[t] += localizedCaseInsensitiveCompare("apple", "Banana") >= 0;
                failures[t] += graphemeCount("x" + kFamily + "e\u0301") != 3;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(UnicodeTextTests, ValidationAndSanitisingReplaceEachMaximalIllFormedSubpart) {
    // Each maximal ill-formed subpart becomes one U+FFFD. A lone continuation byte, or a byte that
    // can never start a sequence, is a subpart by itself. A well-begun but truncated sequence is
    // one subpart however many bytes it has.
    const std::string r = "\uFFFD";
    struct Case {
        std::string input;
        bool valid;
        std::string sanitized;
    } cases[] = {
        {"", true, ""},
        {"abc", true, "abc"},
        {"é日\U0001F600", true, "é日\U0001F600"},
        {"\xEF\xBF\xBD", true, r},
        {"\xC3", false, r},
        {"a\xFF"
         "b",
         false, "a" + r + "b"},
        {"\xC0\xAF", false, r + r},          // overlong
        {"\xED\xA0\x80", false, r + r + r},  // surrogate
        {"\xF0\x9F\x98", false, r},          // truncated emoji
        {"\xF0\x9F\x98"
         "x",
         false, r + "x"},
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // beyond U+10FFFF
        {"\x80\x80", false, r + r},
    };
    // The encoded replacement character is itself valid, and sanitizing must return a valid input
    // byte for byte.
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.input), c.valid) << c.sanitized;
        EXPECT_EQ(sanitizedUTF8(c.input), c.sanitized);
    }
}

}  // namespace
}  // namespace tolva::text
