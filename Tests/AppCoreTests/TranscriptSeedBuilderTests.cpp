/*
 * Tests TranscriptSeedBuilder. buildSeed makes a ComposerSeed whose preamble is a header, a
 * "Recent transcript:" label and a transcript cut to fit a character budget. recentTranscript
 * orders messages by ordinal, writes each one as "[role] text", separates lines with a blank line,
 * and takes the newest lines that fit. Every length here is counted in graphemes, not bytes. Many
 * expectations are built from kLastHeaderLine and exact character counts, so changing a header
 * line moves the budget figures.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AppCore/TranscriptSeedBuilder.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

namespace S = TranscriptSeedBuilder;

// The final header line, used to find where the header ends in a preamble.
const std::string kLastHeaderLine =
    "Treat the following transcript excerpt as reference context only, and continue from the latest state.";

ConversationRecord seedConversation(std::string title = "Port the parser",
                                    std::optional<std::string> projectPath = "/work/app") {
    ConversationRecord c;
    c.stableID = "claude:abc";
    c.sourceKind = SourceKind::claude;
    c.title = std::move(title);
    c.projectPath = std::move(projectPath);
    return c;
}

MessageRecord seedMessage(std::int64_t ordinal, std::string text,
                          ConversationRole role = ConversationRole::user) {
    MessageRecord m;
    m.stableID = "m" + std::to_string(ordinal);
    m.ordinal = ordinal;
    m.role = role;
    m.text = std::move(text);
    return m;
}

// A message whose transcript line ("[user] " and the text) is `length` characters long; the text
// is made of two-byte characters so that a count of bytes would be wrong.
MessageRecord messageWithLine(std::int64_t ordinal, std::size_t length, const char* fill = "é") {
    // Fewer than 8 would leave no text at all.
    EXPECT_GE(length, 8u) << "\"[user] \" alone has 7 characters";
    std::string text;
    for (std::size_t i = 7; i < length; ++i) text += fill;
    return seedMessage(ordinal, text);
}

std::string repeated(const char* piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The messages are passed newest first and come out in ordinal order, with their text trimmed.
// userPrompt is stored as given, while composedPrompt trims it and joins it to the preamble with a
// blank line.
TEST(TranscriptSeedBuilderTests, PreambleHeaderLabelAndTranscript) {
    const std::vector<MessageRecord> messages = {
        seedMessage(2, "  It is done.\n", ConversationRole::assistant),
        seedMessage(1, "Port it", ConversationRole::user)};
    ComposerSeed seed =
        S::buildSeed(seedConversation(), messages, ConnectorKind::codex, "  and now the tests ", 12000);
    EXPECT_EQ(seed.preamble,
              "You are continuing a conversation that originally lived in Claude Code.\n"
              "Original title: Port the parser\n"
              "Original project path: /work/app\n" +
                  kLastHeaderLine +
                  "\n\nRecent transcript:\n\n"
                  "[user] Port it\n\n"
                  "[assistant] It is done.");
    EXPECT_EQ(seed.sourceConversation, seedConversation());
    EXPECT_EQ(seed.connectorKind, ConnectorKind::codex);
    EXPECT_EQ(seed.userPrompt, "  and now the tests ");
    EXPECT_EQ(seed.composedPrompt(), seed.preamble + "\n\nand now the tests");
}

// An absent path is written as "Unknown", and an empty one is written as empty.
TEST(TranscriptSeedBuilderTests, ProjectPathLineWhenAbsentOrEmpty) {
    EXPECT_NE(S::buildSeed(seedConversation("t", std::nullopt), {}, ConnectorKind::gemini, "", 100)
                  .preamble.find("\nOriginal project path: Unknown\n"),
              std::string::npos);
    EXPECT_NE(S::buildSeed(seedConversation("t", ""), {}, ConnectorKind::gemini, "", 100)
                  .preamble.find("\nOriginal project path: \n"),
              std::string::npos);
}

TEST(TranscriptSeedBuilderTests, TranscriptBudgetIsWhatHeaderPromptLabelAndEightLeave) {
    // Title chosen so that the header is 300 characters; the prompt is 100.
    const std::string emptyTitleHeader =
        "You are continuing a conversation that originally lived in Claude Code.\nOriginal title: "
        "\nOriginal project path: /work/app\n" +
        kLastHeaderLine;
    // The title is made of two-byte "ü" characters so that the header is 300 graphemes long,
    // however many bytes it takes.
    const std::size_t titleLength = 300 - text::graphemeCount(emptyTitleHeader);
    const ConversationRecord c = seedConversation(repeated("ü", titleLength));
    const std::string prompt = repeated("ß", 100);
    const std::vector<MessageRecord> messages = {messageWithLine(1, 2000)};

    const std::string preamble = S::buildSeed(c, messages, ConnectorKind::codex, prompt, 1000).preamble;
    const std::string label = "\n\nRecent transcript:\n\n";
    const std::size_t transcriptStart = preamble.find(label) + label.size();
    ASSERT_EQ(text::graphemeCount(preamble.substr(0, preamble.find(label))), 300u);
    // 574 is 1000 minus 300 for the header, 100 for the prompt, 18 for "Recent transcript:" and 8.
    // The single 2000-character line is cut to exactly that length.
    EXPECT_EQ(text::graphemeCount(preamble.substr(transcriptStart)), 574u);
    EXPECT_EQ(preamble.substr(transcriptStart), S::recentTranscript(messages, 574));
}

TEST(TranscriptSeedBuilderTests, NoTranscriptWhenHeaderAndPromptUseTheBudget) {
    const std::vector<MessageRecord> messages = {seedMessage(1, "hello")};
    // Zero, negative, too small for the header and prompt, and the int64 minimum: each leaves an
    // empty transcript, and the preamble ends right after the label.
    for (std::int64_t budget :
         {std::int64_t{0}, std::int64_t{-5}, std::int64_t{150}, std::numeric_limits<std::int64_t>::min()}) {
        const std::string preamble =
            S::buildSeed(seedConversation(), messages, ConnectorKind::claude, "prompt", budget).preamble;
        EXPECT_TRUE(preamble.ends_with(kLastHeaderLine + "\n\nRecent transcript:")) << budget;
    }
}

TEST(TranscriptSeedBuilderTests, RecentTranscriptTakesNewestLinesThatFitWhole) {
    struct Case {
        const char* name;
        std::vector<MessageRecord> messages;  // oldest first
        std::int64_t budget;
        std::vector<std::size_t> expectedLengths;  // of the lines taken, oldest first
    };
    // Walking from the newest message, a line that does not fit is cut only if it is the first
    // line taken; otherwise the walk stops there, and older short lines are never reached. The
    // blank-line separators are not counted, which is why 20 + 30 fills a budget of 50.
    const Case cases[] = {
        {"newest line cut to the budget", {messageWithLine(1, 10), messageWithLine(2, 80)}, 50, {50}},
        {"older line that does not fit ends the walk",
         {messageWithLine(1, 40), messageWithLine(2, 30)},
         50,
         {30}},
        {"lines that fit exactly", {messageWithLine(1, 20), messageWithLine(2, 30)}, 50, {20, 30}},
        {"no skipping to a shorter older line",
         {messageWithLine(1, 10), messageWithLine(2, 40), messageWithLine(3, 30)},
         50,
         {30}},
        {"budget of one", {messageWithLine(1, 10)}, 1, {1}},
        {"zero budget", {messageWithLine(1, 10)}, 0, {}},
        {"negative budget", {messageWithLine(1, 10)}, -1, {}},
        {"no messages", {}, 50, {}},
    };
    for (const Case& c : cases) {
        const std::string transcript = S::recentTranscript(c.messages, c.budget);
        std::vector<std::size_t> lengths;
        // Splits the transcript on the blank-line separators and counts each line's graphemes.
        for (std::size_t start = 0; start < transcript.size();) {
            std::size_t end = std::min(transcript.find("\n\n", start), transcript.size());
            lengths.push_back(text::graphemeCount(transcript.substr(start, end - start)));
            start = end + 2;
        }
        EXPECT_EQ(lengths, c.expectedLengths) << c.name;
    }
    // The cut keeps the beginning of the line.
    EXPECT_EQ(S::recentTranscript({seedMessage(1, "abcdefghij")}, 10), "[user] abc");
}

// Lines follow ordinal order. For the two messages that share ordinal 2, the one given later comes
// first. The system message's blank text still gives a "[system] " line.
TEST(TranscriptSeedBuilderTests, RecentTranscriptOrderAndLines) {
    const std::vector<MessageRecord> messages = {
        seedMessage(3, "third"),
        seedMessage(1, "first"),
        seedMessage(2, "tie given first", ConversationRole::assistant),
        seedMessage(2, "tie given second", ConversationRole::tool),
        seedMessage(4, " \n", ConversationRole::system),
    };
    EXPECT_EQ(S::recentTranscript(messages, 1000),
              "[user] first\n\n"
              "[tool] tie given second\n\n"
              "[assistant] tie given first\n\n"
              "[user] third\n\n"
              "[system] ");
}

}  // namespace
}  // namespace tolva
