/*
 * Checks the conversation quality scorer by building small conversations and comparing the scores
 * it returns. The Conversation builder appends messages to a ConversationFixture in call order and
 * hands the fixture's conversation and messages to ConversationQualityScorer::score. The
 * table-driven suite pins the frustration and error points for a single user message, with or
 * without an assistant reply just before it. Further tests cover counting, message order, repeated
 * prompts, top signals, the flag threshold, the Jaccard word similarity and the removal of
 * injected tag blocks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/ConversationQualityScorer.h"
#include "Platform/Regex.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Chainable builder: each role method appends one message to the fixture and returns the same
// object, so a conversation reads in order, e.g. assistant().user("No").
struct Conversation {
    ConversationFixture fixture;

    Conversation& assistant(std::string text = "Done.") {
        fixture.add(ConversationRole::assistant, std::move(text));
        return *this;
    }
    Conversation& user(std::string text) {
        fixture.add(ConversationRole::user, std::move(text));
        return *this;
    }
    Conversation& tool() {
        fixture.add(ConversationRole::tool, "output");
        return *this;
    }
    // Scores whatever has been added so far, so it can be called at any point in a chain.
    ConversationQualityScore score() const {
        return ConversationQualityScorer::score(fixture.conversation, fixture.messages);
    }
};

// With afterAssistant set, a default assistant reply comes first, which is the case where short
// answers such as "No" gain frustration points.
ConversationQualityScore scoreOfOneMessage(const std::string& text, bool afterAssistant = false) {
    Conversation conversation;
    if (afterAssistant) conversation.assistant();
    return conversation.user(text).score();
}

// One table row: the user text, whether an assistant reply precedes it, and the expected
// frustration and error points.
struct MessageCase {
    std::string text;
    bool afterAssistant;
    std::int64_t frustration;
    std::int64_t error;
};

class SignalTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SignalTest, ScoresOneUserMessage) {
    const MessageCase& c = GetParam();
    const ConversationQualityScore score = scoreOfOneMessage(c.text, c.afterAssistant);
    EXPECT_EQ(score.frustrationScore, c.frustration) << c.text;
    EXPECT_EQ(score.errorScore, c.error) << c.text;
    // The total is expected to be exactly the sum of the two parts.
    EXPECT_EQ(score.totalScore, c.frustration + c.error) << c.text;
}

// Cases in pairs show what flips a score: "No" scores 3 only after an assistant reply, "why did
// you do that" needs its question mark, and "Please STOP" stays at 0. The last row scores 0 even
// after an assistant reply because the words sit inside an injected block.
INSTANTIATE_TEST_SUITE_P(
    Messages, SignalTest,
    ::testing::Values(MessageCase{"Thanks, looks good", true, 0, 0},
                      MessageCase{"this is wrong and you broke it", false, 6, 0},
                      MessageCase{"actually, use tabs", false, 2, 0},
                      MessageCase{"you keep doing that", false, 3, 0},
                      MessageCase{"stop\nrevert it", false, 4, 0}, MessageCase{"THIS WAS BAD", false, 3, 0},
                      MessageCase{"THIS IS BAD", false, 2, 0}, MessageCase{"Please STOP", false, 0, 0},
                      MessageCase{"AAA BBB CCC DDD EEE FFF", false, 4, 0},
                      MessageCase{"what?? really...", false, 2, 0}, MessageCase{"No", true, 3, 0},
                      MessageCase{"No", false, 0, 0}, MessageCase{"why did you do that?", true, 2, 0},
                      MessageCase{"why did you do that", true, 0, 0},
                      MessageCase{"that's not what I asked for", false, 0, 3},
                      MessageCase{"the correct value is 3", false, 0, 3},
                      MessageCase{"let's try from scratch", false, 0, 4},
                      MessageCase{"that code is totally wrong", false, 0, 3},
                      MessageCase{"no, that's incorrect", false, 2, 2},
                      MessageCase{"<system-reminder>this is wrong</system-reminder>", true, 0, 0}));

TEST(ConversationQualityScorerTest, NoUserMessagesScoreNothing) {
    // A scorer that read assistant text would find "this is wrong" here, so the zero scores show
    // that only user messages are scored.
    const ConversationQualityScore score = Conversation().assistant("this is wrong").score();
    EXPECT_EQ(score.frustrationScore, 0);
    EXPECT_EQ(score.errorScore, 0);
    EXPECT_EQ(score.userMessageCount, 0);
    EXPECT_THAT(score.topSignals, IsEmpty());
}

TEST(ConversationQualityScorerTest, FillsTheScoreFromTheConversation) {
    Conversation conversation;
    conversation.fixture.conversation.title = "Fix the build";
    conversation.fixture.conversation.projectPath = " /work/app/ ";
    // Three user messages are counted although the first holds only an injected block and the
    // second only spaces, so stripped or blank messages still count. Only the final "No" directly
    // after the assistant reply scores.
    conversation.user("<system-reminder>injected</system-reminder>").user("   ").assistant().user("No");
    const ConversationQualityScore score = conversation.score();
    EXPECT_EQ(score.conversationID, "codex:abc");
    EXPECT_EQ(score.conversationTitle, "Fix the build");
    EXPECT_EQ(score.sourceKind, SourceKind::codex);
    // The project path is expected back with its surrounding spaces, so the scorer does not trim
    // it.
    EXPECT_EQ(score.projectPath, " /work/app/ ");
    EXPECT_EQ(score.userMessageCount, 3);
    EXPECT_EQ(score.frustrationScore, 3);
    EXPECT_THAT(score.topSignals, ElementsAre("Short frustrated response (1x)"));
    EXPECT_FALSE(score.issueCategory);
}

TEST(ConversationQualityScorerTest, OnlyADirectlyPrecedingAssistantCounts) {
    // A tool message or a second user message between the reply and "No" breaks the "directly
    // after an assistant" condition, so nothing scores.
    EXPECT_EQ(Conversation().assistant().tool().user("No").score().frustrationScore, 0);
    EXPECT_EQ(Conversation().assistant().user("hm").user("No").score().frustrationScore, 0);
}

TEST(ConversationQualityScorerTest, MessagesAreTakenByOrdinal) {
    Conversation conversation;
    conversation.user("No").assistant();
    // Swapping the ordinals puts the assistant reply first although it sits second in the vector,
    // so a score of 3 shows that order comes from ordinal, not from vector position.
    std::swap(conversation.fixture.messages[0].ordinal, conversation.fixture.messages[1].ordinal);
    EXPECT_EQ(conversation.score().frustrationScore, 3);
}

TEST(ConversationQualityScorerTest, RepeatedPromptsWithinThreeFollowers) {
    // Builds a first prompt, a given number of unrelated user messages, then the same prompt
    // reworded; the two prompts have the same word set once case and punctuation are ignored.
    const auto withGap = [](int otherMessages) {
        Conversation conversation;
        conversation.user("fix the failing build please");
        for (int i = 0; i < otherMessages; ++i) conversation.user("unrelated question " + std::to_string(i));
        conversation.user("Please FIX the build failing!");
        return conversation.score();
    };
    const ConversationQualityScore near = withGap(2);
    EXPECT_EQ(near.errorScore, 2);
    EXPECT_THAT(near.topSignals, ElementsAre("Repeated similar prompts (1x)"));
    // With three messages between, the repeat falls outside the window and earns nothing; the
    // "unrelated question" messages also earn nothing from each other.
    EXPECT_EQ(withGap(3).errorScore, 0);
}

TEST(ConversationQualityScorerTest, TopSignalsAreTheThreeLargestCounters) {
    // Excessive punctuation 6, explicit frustration 3, retry requests 3.
    const ConversationQualityScore score = scoreOfOneMessage(
        "this is wrong!! this is wrong?? this is wrong... try again!! do it again?! one more time...");
    ASSERT_EQ(score.topSignals.size(), 3u);
    EXPECT_EQ(score.topSignals[0], "Excessive punctuation (6x)");
    EXPECT_THAT((std::vector<std::string>{score.topSignals[1], score.topSignals[2]}),
                ::testing::UnorderedElementsAre("Explicit frustration (3x)", "Retry requests (3x)"));
}

TEST(ConversationQualityScorerTest, FlagsAtEightEitherWay) {
    // A default score with one field set at a time isolates the threshold: 7 and 7 is 14 in total
    // yet not flagged, so each score is checked against 8 on its own.
    ConversationQualityScore score;
    score.frustrationScore = 8;
    EXPECT_TRUE(ConversationQualityScorer::isFlagged(score));
    score.frustrationScore = 7;
    score.errorScore = 7;
    EXPECT_FALSE(ConversationQualityScorer::isFlagged(score));
    score.errorScore = 8;
    EXPECT_TRUE(ConversationQualityScorer::isFlagged(score));
}

TEST(ConversationQualityScorerTest, JaccardSimilarityOfWordSets) {
    // Words are compared case-insensitively with punctuation dropped: "a b" against "b c" shares
    // one word out of three distinct ones, giving 1/3. Two texts without words give 0 rather than
    // a division by zero.
    EXPECT_EQ(ConversationQualityScorer::jaccardSimilarity("fix the build", "Fix the build!"), 1.0);
    EXPECT_EQ(ConversationQualityScorer::jaccardSimilarity("", "  ..."), 0.0);
    EXPECT_EQ(ConversationQualityScorer::jaccardSimilarity("a b", "b c"), 1.0 / 3.0);
    EXPECT_EQ(ConversationQualityScorer::jaccardSimilarity("café 2024", "CAFÉ, 2024"), 1.0);
    // No Unicode normalization is applied: the combining accent keeps the first word distinct from
    // plain "cafe", so the sets share nothing.
    EXPECT_EQ(ConversationQualityScorer::jaccardSimilarity("cafe\u0301", "cafe"), 0.0);
}

// Upper-case tags, unclosed tags and a stray closing tag are included to show which blocks
// survive.
TEST(ConversationQualityScorerTest, StripsInjectedBlocksLikeTheLazyPatterns) {
    const std::vector<std::string> texts = {
        "before <system-reminder>a\nb</system-reminder> after",
        "<system-reminder>one</system-reminder><system-reminder>two</system-reminder>end",
        "<system-reminder>unclosed <command-name>/x</command-name> tail",
        "<claudeMd>x</claudeMd><claudeMd>y",
        "</system-reminder><system-reminder>",
        "<SYSTEM-REMINDER>upper</SYSTEM-REMINDER>",
        "<command-name><system-reminder>nested</command-name></system-reminder>!",
    };
    // The reference applies three lazy, case-sensitive patterns in this order; order matters for
    // the nested case, where the reminder block spanning the command-name close goes first and
    // leaves "<command-name>!" with no closing tag.
    const Regex patterns[] = {Regex(R"(<system-reminder>[\s\S]*?</system-reminder>)"),
                              Regex(R"(<command-name>[\s\S]*?</command-name>)"),
                              Regex(R"(<claudeMd>[\s\S]*?</claudeMd>)")};
    for (const std::string& text : texts) {
        std::string expected = text;
        for (const Regex& pattern : patterns) expected = pattern.replaceAll(expected, "");
        EXPECT_EQ(ConversationQualityScorer::stripInjectedContent(text), expected) << text;
    }
    // Removing a block leaves the text on both sides joined with no space added.
    EXPECT_EQ(ConversationQualityScorer::stripInjectedContent("a<claudeMd>x</claudeMd>b"), "ab");
}

}  // namespace
}  // namespace tolva
