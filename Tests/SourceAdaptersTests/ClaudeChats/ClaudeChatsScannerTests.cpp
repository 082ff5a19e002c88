// The linear scanners of the Claude web chats recovery against ICU's own matching of their patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/Regex.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsRecovery.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsScanner.h"
#include "SourceAdapters/Support/RecoveredText.h"

namespace tolva {
namespace {

namespace CS = ClaudeChatsScanner;
using Span = CS::Span;

// Every ICU reference pattern is built with these same options, so the scanners are compared
// against one fixed configuration.
Regex icu(std::string_view pattern) { return Regex(pattern, Regex::Options{false, true, false}); }

// Turns a match group's byte offsets into the scanner's Span form, so results can be compared with
// ==.
Span groupSpan(const Regex::Match& match, std::size_t group) {
    return {match.starts[group], match.ends[group]};
}

// Compiled once; groups 0 to 3 fill the whole match, leaf id, name and summary in the order of
// RecoveryMatch's members.
std::vector<CS::RecoveryMatch> icuRecoveryMatches(std::string_view text) {
    static const Regex pattern = icu(CS::recoveryPattern);
    std::vector<CS::RecoveryMatch> found;
    for (const auto& match : pattern.allMatches(text)) {
        found.push_back({groupSpan(match, 0), groupSpan(match, 1), groupSpan(match, 2), groupSpan(match, 3)});
    }
    return found;
}

// Group 0 is the whole match and group 1 the identifier itself.
std::vector<CS::IdentifierMatch> icuIdentifierMatches(std::string_view text) {
    static const Regex pattern = icu(CS::identifierPattern);
    std::vector<CS::IdentifierMatch> found;
    for (const auto& match : pattern.allMatches(text))
        found.push_back({groupSpan(match, 0), groupSpan(match, 1)});
    return found;
}

// Failure output: each match's byte range, leaf id and name, plus the summary's size rather than
// its text.
std::string describe(std::string_view text, const std::vector<CS::RecoveryMatch>& matches) {
    std::string out;
    for (const auto& m : matches) {
        out += "[" + std::to_string(m.whole.begin) + "," + std::to_string(m.whole.end) +
               ") leaf=" + std::string(m.leafMessageID.of(text)) + " name=" + std::string(m.name.of(text)) +
               " summary.size=" + std::to_string(m.summary.end - m.summary.begin) + "\n";
    }
    return out;
}

// Text made of the pattern's pieces, with gaps around its limits, CR LF pairs, stray quotes and line
// feeds, so that near misses of every kind occur.
class PieceText {
public:
    explicit PieceText(unsigned seed) : random_(seed) {}

    std::string make(std::size_t pieces) {
        std::string text;
        for (std::size_t i = 0; i < pieces; ++i) text += piece();
        return text;
    }

private:
    // Uniform in [0, n-1], so n must be at least 1.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string identifier() {
        static constexpr std::string_view characters = "0123456789abcdef-";
        std::string id;
        // One identifier in eight is 35 characters, one short of a full id, and hyphens may fall
        // anywhere.
        const std::size_t length = pick(8) == 0 ? 35 : 36;
        for (std::size_t i = 0; i < length; ++i) id += characters[pick(characters.size())];
        return id;
    }

    // Filler whose length in characters is small or lies near one of the limits (`near`).
    std::string filler(std::size_t near = 0) {
        // A third of fillers aim at `near`, the rest at 0 to 5; lengths above 2 are shifted by -2
        // to +2, so a `near` of 400 gives 398 to 402. The unsigned wrap of `pick(5) - 2` cancels
        // out in the addition.
        std::size_t length = pick(3) == 0 ? near : pick(6);
        if (length > 2) length += pick(5) - 2;
        static constexpr std::string_view characters = "abcxyz  .:-_*\t";
        std::string text;
        // The length is counted in bytes, so a CR LF pair can overshoot it by one.
        while (text.size() < length) {
            switch (pick(40)) {
                case 0:
                    text += "\r\n";
                    break;
                case 1:
                    text += '\r';
                    break;
                case 2:
                    text += '\n';
                    break;
                case 3:
                    text += '"';
                    break;
                default:
                    text += characters[pick(characters.size())];
            }
        }
        return text;
    }

    std::string leafKey() {
        // A third of leaf keys put '$' after the quote.
        return std::string("current_leaf_message_uuid\"") + (pick(3) == 0 ? "$" : "") + identifier();
    }
    std::string nameKey() { return std::string("name\"") + (pick(3) == 0 ? "*" : ""); }
    std::string summaryKey() { return pick(2) ? "summary" : "summaryc"; }
    std::string terminator() {
        // Both full terminators and bare forms without their closing characters appear.
        static constexpr const char* terminators[] = {"claude-sonnet", "claude-opus", "claude-haiku",
                                                      "created_at\"",  "settingso\"", "claude-",
                                                      "created_at",    "settings"};
        return terminators[pick(std::size(terminators))];
    }
    std::string date() {
        // Months 1 to 9, days 10 to 19, a 1 to 3 digit fraction, with the Z missing a quarter of
        // the time.
        return "2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) + "T10:20:30." +
               std::to_string(pick(1000)) + (pick(4) ? "Z" : "");
    }

    // A record whose gaps and name lie near the pattern's limits, some of its pieces left out.
    std::string record() {
        // Gaps are built near 400, 180 or 3, 20 or 12000, and 1600; the name key, summary key and
        // terminator are each left out one time in eight.
        std::string text = leafKey() + filler(400);
        if (pick(8)) text += nameKey();
        text += filler(pick(2) ? 180 : 3);
        text += filler(pick(4) ? 20 : 12000);
        if (pick(8)) text += summaryKey();
        text += filler(1600);
        if (pick(8)) text += terminator();
        return text;
    }

    std::string piece() {
        // Three pieces in twelve are whole records; four in twelve are long fillers, and the rest
        // are lone keys, terminators and dates.
        switch (pick(12)) {
            case 0:
            case 1:
            case 2:
                return record();
            case 3:
                return leafKey();
            case 4:
                return std::string("uuid\"") + (pick(3) == 0 ? "$" : "") + identifier();
            case 5:
                return nameKey();
            case 6:
                return summaryKey();
            case 7:
                return terminator();
            case 8:
                return date();
            default:
                return filler(pick(2) ? 400 : 1600);
        }
    }

    // Seeded per instance, so each seed rebuilds the same text.
    std::mt19937 random_;
};

TEST(ClaudeChatsScannerTest, RecoveryMatchesEqualICUOnAWrittenRecord) {
    const std::string leaf = "11111111-2222-3333-4444-555555555555";
    // The uuid comes before the leaf key, '$' follows the leaf key's quote, and '*' follows the
    // name key's.
    const std::string text =
        "x uuid\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee current_leaf_message_uuid\"$" + leaf +
        " \"name\"*My chat\"\r\n  summary  The summary\r\ntext created_at\"2024-03-01T10:00:00Z";
    // The arguments are text, start offset and whether the text is complete; a complete scan
    // resumes at the end of the text.
    const auto scan = CS::recoveryMatches(text, 0, true);
    ASSERT_EQ(scan.matches.size(), 1u);
    EXPECT_EQ(scan.matches, icuRecoveryMatches(text));
    EXPECT_EQ(scan.matches[0].leafMessageID.of(text), leaf);
    EXPECT_EQ(scan.matches[0].name.of(text), "My chat");
    // The summary runs from right after "summary" up to the terminator, keeping its spaces and CR
    // LF.
    EXPECT_EQ(scan.matches[0].summary.of(text), "  The summary\r\ntext ");
    EXPECT_EQ(scan.resumeAt, text.size());
}

TEST(ClaudeChatsScannerTest, GapsCountACarriageReturnLineFeedPairAsOneCharacter) {
    // 36 characters, a full-length identifier.
    const std::string key = "current_leaf_message_uuid\"" + std::string(36, 'a');
    for (std::size_t characters : {400u, 401u}) {
        // 150 CR LF pairs among the gap's characters: 550 or 551 bytes.
        std::string gap;
        for (int i = 0; i < 150; ++i) gap += "\r\n";
        // 150 pairs plus characters - 150 spaces count as 400 or 401 characters, even though they
        // take 550 or 551 bytes.
        gap += std::string(characters - 150, ' ');
        const std::string text = key + gap + "name\"abc summary settingso\"";
        const auto matches = CS::recoveryMatches(text, 0, true).matches;
        // Only the 400-character gap matches, showing the limit is measured in characters with a
        // CR LF pair counted as one.
        EXPECT_EQ(matches.size(), characters == 400 ? 1u : 0u);
        EXPECT_EQ(matches, icuRecoveryMatches(text)) << characters;
    }
}

TEST(ClaudeChatsScannerTest, RecoveryMatchesEqualICUOnGeneratedText) {
    // 150 seeds of 60 pieces each; a failure prints both match lists.
    for (unsigned seed = 1; seed <= 150; ++seed) {
        const std::string text = PieceText(seed).make(60);
        const auto expected = icuRecoveryMatches(text);
        const auto scanned = CS::recoveryMatches(text, 0, true).matches;
        ASSERT_EQ(scanned, expected) << "seed " << seed << "\nscanner:\n"
                                     << describe(text, scanned) << "ICU:\n"
                                     << describe(text, expected);
    }
}

TEST(ClaudeChatsScannerTest, RecoveryMatchesEqualICUOnRandomBytes) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        std::string bytes(20000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        // Random bytes seldom spell a key: some are planted among them.
        for (int i = 0; i < 20; ++i) {
            static constexpr const char* keys[] = {
                "current_leaf_message_uuid\"0123456789abcdef0123456789abcdef0123", "name\"", "summary",
                "created_at\"", "\r\n"};
            bytes.insert(random() % bytes.size(), keys[random() % 5]);
        }
        // Keys are planted at random offsets, and the bytes are then reduced to printable text
        // before scanning.
        const std::string text = RecoveredText::strippedPrintableText(bytes);
        ASSERT_EQ(CS::recoveryMatches(text, 0, true).matches, icuRecoveryMatches(text)) << "round " << round;
    }
}

TEST(ClaudeChatsScannerTest, AWindowDecidesOnlyWhatItsEndCannotChange) {
    for (unsigned seed = 200; seed <= 230; ++seed) {
        const std::string text = PieceText(seed).make(200);
        const auto whole = CS::recoveryMatches(text, 0, true).matches;
        std::vector<CS::RecoveryMatch> windowed;
        std::size_t from = 0;
        // Each window is a growing 7000-byte prefix scanned from the previous resumeAt; only the
        // final window is marked complete.
        for (std::size_t end = 7000; from < text.size(); end += 7000) {
            const bool complete = end >= text.size();
            const auto scan = CS::recoveryMatches(
                std::string_view(text).substr(0, std::min(end, text.size())), from, complete);
            windowed.insert(windowed.end(), scan.matches.begin(), scan.matches.end());
            // resumeAt never moves backwards, and the matches from all windows joined together
            // must equal one scan of the whole text.
            ASSERT_GE(scan.resumeAt, from);
            from = scan.resumeAt;
            if (complete) break;
        }
        EXPECT_EQ(windowed, whole) << "seed " << seed;
    }
}

TEST(ClaudeChatsScannerTest, IdentifierMatchesEqualICU) {
    for (unsigned seed = 300; seed <= 360; ++seed) {
        const std::string text = PieceText(seed).make(80);
        EXPECT_EQ(CS::identifierMatches(text, 0, true).matches, icuIdentifierMatches(text)) << seed;
    }
}

std::vector<CS::DateScanner::Match> scannedDates(std::string_view text, std::size_t pieceSize) {
    std::vector<CS::DateScanner::Match> found;
    // The scanner reports dates through its callback as the pieces are fed in.
    CS::DateScanner scanner([&](CS::DateScanner::Match match) { found.push_back(std::move(match)); });
    for (std::size_t at = 0; at < text.size(); at += pieceSize) scanner.feed(text.substr(at, pieceSize));
    return found;
}

TEST(ClaudeChatsScannerTest, DatesEqualICUWhateverTheTextsPieces) {
    static const Regex pattern = icu(CS::datePattern);
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        static constexpr const char* pieces[] = {"2024-", "01-", "31T", "T", "12:30:00", ".5",
                                                 "Z",     "9",   "-",   ":", "x"};
        for (int i = 0; i < 60; ++i) text += pieces[random() % std::size(pieces)];
        const auto expected = pattern.allMatches(text);
        // Piece sizes of 1, 7 and the whole text must all give ICU's match starts and group 1
        // texts, so no date may depend on where a piece boundary falls.
        for (std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, text.size()}) {
            const auto found = scannedDates(text, pieceSize);
            ASSERT_EQ(found.size(), expected.size()) << text;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].begin, expected[i].starts[0]) << text;
                EXPECT_EQ(found[i].text, expected[i].group(1)) << text;
            }
        }
    }
}

TEST(ClaudeChatsScannerTest, ALongDateKeepsWhatADateReaderReads) {
    const std::string digits(100, '7');
    const auto found =
        scannedDates("2024-01-02T03:04:05." + digits + "Z 2024-01-02T03:04:05." + digits + ":1Z", 16);
    ASSERT_EQ(found.size(), 2u);
    // Only the first 64 bytes of the date are kept, and the Z is appended after them.
    EXPECT_EQ(found[0].text, ("2024-01-02T03:04:05." + digits).substr(0, 64) + "Z");
    // After the kept bytes, ":1Z" follows instead of digits only, so the match is reported without
    // any text.
    EXPECT_EQ(found[1].text, std::nullopt) << "beyond the kept bytes only digits may follow";
}

// The whole recovery against the searches written the slow way over the whole text: ICU's
// identifiers before each record and its first date after it.
TEST(ClaudeChatsScannerTest, RecoveryOfTextInPiecesEqualsSearchesOverTheWholeText) {
    std::string text;
    PieceText pieces(77);
    while (text.size() < (std::size_t{5} << 20) / 2) text += pieces.make(100);

    ClaudeChatsRecovery recovery;
    std::mt19937 random(3);
    for (std::size_t at = 0; at < text.size();) {
        // Piece sizes vary from 0 to 299999 bytes; a zero size feeds an empty piece and the loop
        // moves on.
        const std::size_t size = std::min<std::size_t>(text.size() - at, random() % 300000);
        recovery.feed(std::string_view(text).substr(at, size));
        at += size;
    }
    const auto chats = recovery.finish();

    // Records come from a single complete scan, while identifiers and dates come from ICU over the
    // whole text.
    const auto records = CS::recoveryMatches(text, 0, true).matches;
    const auto identifiers = icuIdentifierMatches(text);
    const auto dates = icu(CS::datePattern).allMatches(text);
    ASSERT_EQ(chats.size(), records.size());
    // Requiring more than 50 records makes sure the comparison covers many chats.
    ASSERT_GT(records.size(), 50u);
    // Records are in text order, so both indices only move forward. `id` counts the identifiers
    // that end at or before the record's start, and `date` stops at the first date starting at or
    // after it.
    for (std::size_t i = 0, id = 0, date = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        while (id < identifiers.size() && identifiers[id].whole.end <= record.whole.begin) ++id;
        while (date < dates.size() && dates[date].starts[0] < record.whole.begin) ++date;
        // The expected chat id is the last identifier before the record, or the leaf id when there
        // is none; the date is the first one after the record, or nullopt.
        ClaudeChatsRecovery::Chat expected{std::string(record.leafMessageID.of(text)),
                                           std::string(record.name.of(text)),
                                           std::string(record.summary.of(text)),
                                           id > 0 ? std::string(identifiers[id - 1].identifier.of(text))
                                                  : std::string(record.leafMessageID.of(text)),
                                           date < dates.size() ? dates[date].group(1) : std::nullopt};
        ASSERT_EQ(chats[i], expected) << "record " << i;
    }
}

}  // namespace
}  // namespace tolva
