// The one-pass draft scanner against ICU's matching of the draft pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Platform/Regex.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopDraftScanner.h"
#include "SourceAdaptersTests/CacheTestSupport.h"

namespace tolva {
namespace {

using testing::utf16;
using Match = ClaudeDesktopDraftScanner::Match;
using testing::utf16;

// What the pattern finds in the bytes read as UTF-8 with every NUL removed.
std::vector<Match> icuMatches(std::string_view bytes) {
    // The reference result is the draft pattern, compiled once and run by the `Regex` wrapper.
    // Every test below compares the scanner against it rather than against hand-written groups.
    static const Regex pattern(ClaudeDesktopDraftScanner::pattern, Regex::Options{false, true, false});
    std::string text = text::sanitizedUTF8(bytes);
    // NUL bytes are removed after sanitizing, so text whose characters are interleaved with zero
    // bytes reads as those characters. The scanner must give the same groups from the raw bytes in
    // one pass.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    std::vector<Match> found;
    for (const auto& match : pattern.allMatches(text)) {
        // Groups 1, 2 and 3 fill the `Match` fields in order; the cases below show them as the id,
        // the quoted text and the `updatedAt` digits.
        found.push_back({*match.group(1), *match.group(2), *match.group(3)});
    }
    return found;
}

// Produces byte strings from a seeded `mt19937` out of fragments that start, break or complete a
// draft entry. The same seed always yields the same bytes, so a failure reported by seed can be
// replayed.
class DraftBytes {
public:
    explicit DraftBytes(unsigned seed) : random_(seed) {}

    std::string make(std::size_t pieces) {
        std::string bytes;
        for (std::size_t i = 0; i < pieces; ++i) {
            std::string next = piece();
            // One piece in six (`pick(6) == 0`) goes through `utf16` first, so encodings mix
            // within one buffer.
            bytes += pick(6) == 0 ? utf16(next) : next;
        }
        return bytes;
    }

private:
    // Uniform over 0 to n-1; every caller passes n of at least 1.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string some(std::string_view characters, std::size_t most) {
        std::string text;
        // Draws a length from 0 to `most` inclusive, then that many characters from the set; with
        // `most` 6 a piece gets 0 to 6 characters.
        for (std::size_t i = pick(most + 1); i > 0; --i) text += characters[pick(characters.size())];
        return text;
    }

    std::string piece() {
        // Ten outcomes. Cases 0 to 5 each take one tenth, and the default takes 6 to 9, so four
        // tenths of pieces are filler.
        switch (pick(10)) {
            case 0:
                // The id characters include a quote, a colon and a space, which can end or spoil
                // an id partway.
                return "store:chat-draft:" + some("abc_-9Z:\" ", 6);
            case 1:
                // The text can hold a backslash, a quote, a two-byte UTF-8 sequence and the
                // invalid byte 0xff, exercising escapes and sanitizing.
                return "\"text\":\"" + some("hi \\n\"\xc3\xa9\xff", 8);
            case 2:
                return "\"updatedAt\":" + some("0123456789", 15);
            case 3:
                return "\"text\":";
            case 4:
                // The explicit length 3 keeps the leading NUL, which the `const char*` constructor
                // would stop at. The lone lead byte is left without its continuation.
                return std::string("\0\x01\xc3", 3);
            case 5:
                return "store:chat-";
            default:
                return some("xyz\"{}:,\r\n", 5);
        }
    }

    std::mt19937 random_;
};

// Feeds `bytes` in chunks of `pieceSize`, the last one possibly shorter. A match that straddles
// chunk edges must come out of `finish()` the same as from `scan`.
std::vector<Match> scannedInPieces(std::string_view bytes, std::size_t pieceSize) {
    ClaudeDesktopDraftScanner scanner;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) scanner.feed(bytes.substr(at, pieceSize));
    return scanner.finish();
}

TEST(ClaudeDesktopDraftScannerTest, FindsAnEntryAsTheStoreWritesIt) {
    const std::string entry =
        R"(...store:chat-draft:abc_1{"value":{"text":"first\\nsecond","updatedAt":1718000000000}})";
    const auto found = ClaudeDesktopDraftScanner::scan(entry);
    ASSERT_EQ(found, (std::vector<Match>{{"abc_1", R"(first\\nsecond)", "1718000000000"}}));
    EXPECT_EQ(found, icuMatches(entry));
    // The same entry passed through `utf16` must give identical groups.
    EXPECT_EQ(ClaudeDesktopDraftScanner::scan(utf16(entry)), found) << "UTF-16 text reads as its characters";

    const std::string quoted = R"(store:chat-draft:q{"text":"say \"hi\" to \\ all","updatedAt":1718000000})";
    EXPECT_EQ(ClaudeDesktopDraftScanner::scan(quoted),
              (std::vector<Match>{{"q", R"(say \"hi\" to \\ all)", "1718000000"}}))
        << "the text is the whole JSON string, its escapes as written";
}

TEST(ClaudeDesktopDraftScannerTest, GroupsAreICUsOnEdgeCases) {
    const std::vector<std::string> cases = {
        R"(store:chat-draft:a"text":"say \"hi\" now","updatedAt":1718000000)",  // escaped quotes stay
        R"(store:chat-draft:a"text":"ends \\","updatedAt":1718000000)",         // an escaped backslash
        R"(store:chat-draft:a"text":"open \","updatedAt":1718000000)",          // never closed
        R"(store:chat-draft:a"text":"x","updatedAt":123456789 "updatedAt":1234567890123456)",  // 9, then 13
                                                                                               // of 16 digits
        R"(store:chat-draft:"text":"x","updatedAt":1718000000)",  // no id: no match
        R"(store:chat-draft:a-b "text":"one" store:chat-draft:b "text":"two","updatedAt":1718000000)",
        R"(store:chat-draft:a"text":"x")",  // no time
        std::string("store:chat-dr\0aft:a\"text\":\"\xc3\0\xa9\",\"updatedAt\":17180\x00"
                    "00000",
                    53),
        "store:chat-draft:a\"text\":\"\xff\xfe\r\n\",\"updatedAt\":1718000000",
        R"(store:chat-draft:store:chat-draft:b"text":"t","updatedAt":1718000000)",
    };
    // Each case is checked only against the regex result, so an empty vector is the expected
    // answer where the pattern finds nothing.
    for (const std::string& bytes : cases)
        EXPECT_EQ(ClaudeDesktopDraftScanner::scan(bytes), icuMatches(bytes)) << bytes;
}

TEST(ClaudeDesktopDraftScannerTest, MatchesEqualICUOnGeneratedBytes) {
    std::size_t total = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        const std::string bytes = DraftBytes(seed).make(40);
        const auto expected = icuMatches(bytes);
        total += expected.size();
        ASSERT_EQ(ClaudeDesktopDraftScanner::scan(bytes), expected) << "seed " << seed;
        // Chunk sizes cycle through 1 to 13: seed 13 feeds one byte at a time, and seed 12 feeds
        // 13.
        ASSERT_EQ(scannedInPieces(bytes, 1 + seed % 13), expected) << "seed " << seed << " in pieces";
    }
    // Guards against a generator that rarely completes an entry, which would make the comparisons
    // vacuous.
    EXPECT_GT(total, 100u);
}

TEST(ClaudeDesktopDraftScannerTest, MatchesEqualICUOnRandomBytes) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        std::string bytes(4000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        for (int i = 0; i < 6; ++i) {
            static constexpr const char* planted[] = {"store:chat-draft:", "\"text\":\"",
                                                      "\"updatedAt\":17180000001"};
            // Fragments land at random offsets, possibly inside an earlier insertion, to build
            // near-misses within noise.
            bytes.insert(random() % bytes.size(), planted[random() % 3]);
        }
        ASSERT_EQ(ClaudeDesktopDraftScanner::scan(bytes), icuMatches(bytes)) << "round " << round;
    }
}

}  // namespace
}  // namespace tolva
