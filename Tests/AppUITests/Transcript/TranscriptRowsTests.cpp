/*
 * Tests buildTranscriptRows, which turns display items into rows of cards. The fixture builds the
 * display items and the text content of each message the way the transcript model does, using the
 * fake measurer. It passes pointers to its own expanded-message set, expanded-group set and
 * diagnostics through TranscriptRowsInput, so a test changes those members and builds again to see
 * the effect. describe() flattens each row into one string of its key, kind, gap and flags, plus
 * what matters for that kind. The last test covers splitting text into segments and raw payloads
 * into pieces.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AppUI/Transcript/TranscriptRows.h"
#include "TranscriptSample.h"

namespace tolva {
namespace {

using R = ConversationRole;

using testing::sampleMessage;

// Builds the rows of messages the way the transcript model does, with the fake measurer.
class TranscriptRowsTests : public ::testing::Test {
protected:
    // Internal messages, such as tool calls and tool results, get their content from displayText;
    // other messages use their own text. The content is keyed by stableID, so a later message with
    // the same id replaces an earlier one.
    std::vector<TranscriptRow> build(const std::vector<MessageRecord>& messages) {
        items = TranscriptDisplayBuilder::buildItems(messages, SourceKind::claude);
        contents.clear();
        for (const auto& m : messages) {
            const auto semantics = TranscriptDisplayBuilder::semantics(m, SourceKind::claude);
            const std::string text = semantics.internalKind
                                         ? TranscriptDisplayBuilder::displayText(m, *semantics.internalKind)
                                         : m.text;
            contents[m.stableID] = transcriptTextContent(text, m.role, richContent);
        }
        TranscriptRowsInput input;
        input.items = &items;
        // contents.at throws for an id that was not built, so every item's id must come from the
        // messages.
        input.content = [this](const std::string& id) -> const TranscriptTextContent& {
            return contents.at(id);
        };
        input.expandedMessageIDs = &expandedMessages;
        input.expandedGroupIDs = &expandedGroups;
        // With no messages, the rows start with a notice, as the fourth test shows.
        input.hasMessages = !messages.empty();
        input.liveOutput = liveOutput;
        input.diagnostics = &diagnostics;
        return buildTranscriptRows(input);
    }

    // Each row as "<key> <kind> gap=<gap>" plus what matters for its kind.
    static std::vector<std::string> describe(const std::vector<TranscriptRow>& rows) {
        // kinds.at throws for a row kind missing from this map.
        static const std::map<TranscriptRowKind, std::string> kinds = {
            {TranscriptRowKind::text, "text"},
            {TranscriptRowKind::image, "image"},
            {TranscriptRowKind::expandToggle, "toggle"},
            {TranscriptRowKind::groupHeader, "group"},
            {TranscriptRowKind::entryHeader, "entry"},
            {TranscriptRowKind::notice, "notice"},
            {TranscriptRowKind::sectionHeading, "heading"}};
        std::vector<std::string> result;
        for (const auto& row : rows) {
            // A key reads like "m:u/0": a prefix and the card id, then the row's index within its
            // card.
            std::string line = row.key + " " + kinds.at(row.kind) + " gap=" + std::to_string(row.gapAbove);
            if (row.cardStart) line += " start";
            if (row.cardEnd) line += " end";
            if (!row.header.empty()) line += " header=" + row.header;
            if (row.indent) line += " indent=" + std::to_string(row.indent);
            if (row.dividerAbove) line += " divider";
            if (row.kind == TranscriptRowKind::text || row.kind == TranscriptRowKind::entryHeader)
                line += " '" + row.text.substr(0, 12) + "'";
            if (row.kind == TranscriptRowKind::groupHeader) line += " " + row.detail + " / " + row.summary;
            if (row.kind == TranscriptRowKind::expandToggle) line += row.expanded ? " less" : " more";
            result.push_back(line);
        }
        return result;
    }

    TranscriptRichContent richContent{testing::fakeMeasure};
    std::vector<TranscriptDisplayItem> items;
    std::map<std::string, TranscriptTextContent> contents;
    std::set<std::string> expandedMessages, expandedGroups;
    std::string liveOutput;
    std::vector<DiagnosticRecord> diagnostics;
};

TEST_F(TranscriptRowsTests, MessagesAndGroupsBecomeCardsOfRows) {
    const std::vector<MessageRecord> messages = {
        sampleMessage("u", R::user, "Fix the failing test"),
        sampleMessage("t", R::assistant, "cargo test", "tool_call"),
        sampleMessage("r", R::tool, std::string(1000, 'o'), "tool_result"),
        sampleMessage("a", R::assistant, "Fixed."),
    };
    // The group card comes after both messages, with gaps of 0, 14 and 8 above its cards.
    EXPECT_EQ(describe(build(messages)), (std::vector<std::string>{
                                             "m:u/0 text gap=0 start end 'Fix the fail'",
                                             "m:a/0 text gap=14 start end header=Assistant 'Fixed.'",
                                             "g:internal-activity:t:r/0 group gap=8 start end indent=16 2 "
                                             "items / 1x Tool call | 1x Tool result",
                                         }));
    const auto rows = build(messages);
    EXPECT_TRUE(rows[0].copyable);
    EXPECT_EQ(rows[0].bubbleRole, R::user);
    // The group header cannot be copied and is drawn with the tool role.
    EXPECT_FALSE(rows[2].copyable);
    EXPECT_EQ(rows[2].bubbleRole, R::tool);

    // Open, the group lists its entries below dividers; the long result shows its preview.
    expandedGroups.insert("internal-activity:t:r");
    EXPECT_EQ(
        describe(build(messages)),
        (std::vector<std::string>{
            "m:u/0 text gap=0 start end 'Fix the fail'",
            "m:a/0 text gap=14 start end header=Assistant 'Fixed.'",
            "g:internal-activity:t:r/0 group gap=8 start indent=16 2 items / 1x Tool call | 1x Tool result",
            "g:internal-activity:t:r/1 entry gap=25 indent=16 divider 'Tool call'",
            "g:internal-activity:t:r/2 text gap=8 indent=16 'cargo test'",
            "g:internal-activity:t:r/3 entry gap=25 indent=16 divider 'Tool result'",
            "g:internal-activity:t:r/4 text gap=8 indent=16 'oooooooooooo'",
            "g:internal-activity:t:r/5 toggle gap=8 end indent=16 more",
        }));
    // The preview is 600 bytes plus "…", which is 3 bytes in UTF-8: 603 in all.
    EXPECT_EQ(build(messages)[6].text.size(), 600u + std::string("\u2026").size());
    // Expanding message r inside the open group shows its full 1000 characters, and its toggle
    // then reads "less".
    expandedMessages.insert("r");
    const auto expanded = build(messages);
    EXPECT_EQ(expanded[6].text, std::string(1000, 'o'));
    EXPECT_TRUE(expanded[7].expanded);
}

TEST_F(TranscriptRowsTests, LongMessagesShowAPreviewAndLongTextsAreCutIntoSegments) {
    std::string log;
    // Each line is 23 bytes plus its digits: 3000 × 23 + 10890 digits = 79890 bytes, about 19.5
    // segments of 4096 bytes.
    for (int i = 0; i < 3000; ++i) log += "line " + std::to_string(i) + " of the build log\n";
    const std::vector<MessageRecord> messages = {
        sampleMessage("s", R::system, "You are a coding agent.\nRules:\n1\n2"),
        sampleMessage("u", R::user, log)};
    // Even the short four-line system prompt is collapsed, with a toggle below its preview.
    EXPECT_EQ(describe(build(messages)), (std::vector<std::string>{
                                             "m:s/0 text gap=0 start header=System Prompt 'You are a co'",
                                             "m:s/1 toggle gap=10 end more",
                                             "m:u/0 text gap=14 start 'line 0 of th'",
                                             "m:u/1 toggle gap=10 end more",
                                         }));
    expandedMessages.insert("u");
    const auto rows = build(messages);
    // The whole log in segments of at most 4096 bytes that end at line breaks.
    std::string joined;
    std::size_t segments = 0;
    for (const auto& row : rows) {
        if (row.cardID != "u" || row.kind != TranscriptRowKind::text) continue;
        EXPECT_LE(row.text.size(), 4096u);
        // Only the first segment carries the card's gap of 14; the segments after it sit flush.
        EXPECT_EQ(row.gapAbove, segments == 0 ? 14 : 0);
        // Segments end at line breaks and leave them out, so joining with "\n" gives back the log.
        joined += (segments++ ? "\n" : "") + row.text;
    }
    EXPECT_GE(segments, log.size() / 4096);
    EXPECT_EQ(joined, log);
    EXPECT_TRUE(rows.back().expanded);
}

TEST_F(TranscriptRowsTests, PicturesAreRowsOfTheirOwnBetweenTheTextAroundThem) {
    const std::string url = "data:image/png;base64," + testing::base64("IMG" + std::string(60, 'x'));
    const auto rows = build({sampleMessage("u", R::user, "Before " + url + " after")});
    // Image rows have a gap of 12 on each side, and the text around them keeps its spaces.
    EXPECT_EQ(describe(rows),
              (std::vector<std::string>{"m:u/0 text gap=0 start 'Before '", "m:u/1 image gap=12",
                                        "m:u/2 text gap=12 end ' after'"}));
    ASSERT_NE(rows[1].image(), nullptr);
    EXPECT_EQ(rows[1].image()->rawPayload, url);
    EXPECT_EQ(rows[0].image(), nullptr);
}

TEST_F(TranscriptRowsTests, NoticeLiveOutputAndDiagnosticsFollowTheItems) {
    diagnostics = {{"d1", std::nullopt, DiagnosticSeverity::warning, "Skipped a malformed line", 0},
                   {"d2", std::nullopt, DiagnosticSeverity::error, "Unreadable file", 0}};
    liveOutput = "Running codex…\nDone";
    // With no messages the rows are: the notice, then the live-output panel, then a diagnostics
    // heading, then one card per diagnostic.
    EXPECT_EQ(describe(build({})),
              (std::vector<std::string>{
                  "notice notice gap=0 start end",
                  "p:live-output/0 text gap=14 start end header=Live Output 'Running code'",
                  "diagnostics heading gap=14 start end",
                  "p:d:d1/0 text gap=8 start end 'Skipped a ma'",
                  "p:d:d2/0 text gap=8 start end 'Unreadable f'",
              }));
    const auto rows = build({sampleMessage("a", R::assistant, "hi")});
    // 5 rows = the message, the live output, the heading and two diagnostics.
    EXPECT_EQ(rows.size(), 5u);  // no notice once there is a message
    EXPECT_EQ(rows[1].cardStyle, TranscriptCardStyle::panel);
    EXPECT_EQ(rows[3].textStyle, TranscriptTextStyle::caption);
    // Only internal activity: one closed group card at full width and no notice.
    liveOutput.clear();
    diagnostics.clear();
    EXPECT_EQ(
        describe(build({sampleMessage("t", R::assistant, "x", "tool_call")})),
        (std::vector<std::string>{"g:internal-activity:t:t/0 group gap=0 start end 1 item / 1x Tool call"}));
}

TEST(TranscriptTextSegmentsTests, SegmentsEndAtLineBreaksOrCodePoints) {
    EXPECT_EQ(textSegments("short"), (std::vector<std::string_view>{"short"}));
    EXPECT_EQ(textSegments(""), (std::vector<std::string_view>{""}));
    // With a limit of 5, each line fits, and the breaks are dropped, whether "\n" or "\r\n".
    EXPECT_EQ(textSegments("ab\ncd\r\nef", 5), (std::vector<std::string_view>{"ab", "cd", "ef"}));
    // No line break: cut between code points, never inside one.
    EXPECT_EQ(textSegments("\u00e9\u00e9\u00e9", 3),
              (std::vector<std::string_view>{"\u00e9", "\u00e9", "\u00e9"}));
    const std::string line(10'000, 'x');
    const auto pieces = textSegments(line);
    // 10000 bytes = 4096 + 4096 + 1808.
    EXPECT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 4096u);

    // A raw payload's pieces are its own text: folding a long line is the view's, so what is copied
    // from a piece is what the payload holds.
    using Views = std::vector<std::string_view>;
    // A short payload stays one piece, break included.
    EXPECT_EQ(rawPayloadSegments("AAAA\nBBBB", 120, 64), (Views{"AAAA\nBBBB"}));
    const std::string oneLine = "data:image/png;base64," + std::string(1'000'000, 'Q');
    const auto folded = rawPayloadSegments(oneLine);
    // 1,000,022 bytes / 120 = 8333 full lines + 1 partial line = 8334 lines; in pieces of 64
    // lines, rounded up, that is 131 pieces.
    EXPECT_EQ(folded.size(), (oneLine.size() / 120 + 1 + 63) / 64);
    EXPECT_EQ(folded[0], std::string_view(oneLine).substr(0, 120 * 64));
    std::string rejoined;
    for (std::string_view segment : folded) rejoined += segment;
    EXPECT_EQ(rejoined, oneLine);
    // Pieces end at shown lines: a line break between two pieces is in neither.
    EXPECT_EQ(rawPayloadSegments("AA\r\n\r\nBB", 120, 2), (Views{"AA\r\n\r", "BB"}));
    // At width 2, "ABCDE" folds into 3 shown lines (2 + 2 + 1), which fills a piece of 3, so "FG"
    // starts the next piece.
    EXPECT_EQ(rawPayloadSegments("ABCDE\nFG", 2, 3), (Views{"ABCDE", "FG"}));
}

}  // namespace
}  // namespace tolva
