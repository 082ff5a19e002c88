#include <gtest/gtest.h>

#include "LibrarySync/Internal/ImportBatchNormalizer.h"
#include "PersistenceTests/LibraryTestSupport.h"

namespace tolva::testing {
namespace {

using namespace ImportBatchNormalizer;

TEST(ImportBatchNormalizerTests, TextHelpers) {
    EXPECT_FALSE(hasText(std::nullopt));
    EXPECT_FALSE(hasText(std::string("")));
    EXPECT_FALSE(hasText(std::string(" \t\n\u2028\u00A0")));
    EXPECT_TRUE(hasText(std::string(" x ")));

    const std::optional<std::string> none, blank = " ", a = "a", b = "b";
    EXPECT_EQ(preferredNonEmpty(a, b), a);
    EXPECT_EQ(preferredNonEmpty(blank, b), b);
    EXPECT_EQ(preferredNonEmpty(blank, none), blank);
    EXPECT_EQ(preferredNonEmpty(none, blank), blank);
    EXPECT_EQ(preferredNonEmpty(none, none), none);

    EXPECT_EQ(firstNonEmptyString({none, blank, std::string(" x ")}), std::string(" x "));
    EXPECT_EQ(firstNonEmptyString({none, blank, std::string("")}), blank);
    EXPECT_EQ(firstNonEmptyString({none, none}), none);
}

TEST(ImportBatchNormalizerTests, ShortListsComeBackUnchanged) {
    EXPECT_TRUE(deduplicatedMessages({}).empty());
    auto message = makeMessage("c", 0, "hi");
    EXPECT_EQ(deduplicatedMessages({message}), std::vector<MessageRecord>{message});

    // A single conversation is brought in line with its messages as one of several would be: an
    // import of what changed may hold it alone where an import of the whole store holds it among
    // others.
    auto conversation = makeConversation("c", "i");
    conversation.messageCount = 0;
    conversation.lastMessagePreview = "adapter preview";
    auto batch = normalizedImportBatch(makeBatch(makeInstallation("i"), {conversation},
                                                 {makeMessage("c", 0, "a"), makeMessage("c", 1, "b")}));
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].messageCount, 2);
    EXPECT_EQ(batch.conversations[0].lastMessagePreview, "b");
}

TEST(ImportBatchNormalizerTests, MessageCopiesMergeByTheirRules) {
    // Raw JSON leads over a longer text, and keeps its own text while that has text.
    auto withRaw = makeMessage("c", 0, "short");
    withRaw.rawJSON = "{}";
    auto longer = makeMessage("c", 0, "a much longer text");
    longer.sourceMessageID = "source-id";
    auto merged = mergedMessage(longer, withRaw);
    EXPECT_EQ(merged.text, "short");
    EXPECT_EQ(merged.rawJSON, "{}");
    EXPECT_EQ(merged.sourceMessageID, "source-id");  // taken from the other copy

    withRaw.text = "   ";
    EXPECT_EQ(mergedMessage(longer, withRaw).text, "a much longer text");

    // Equal copies merge into the same message.
    EXPECT_EQ(mergedMessage(longer, longer), longer);

    // Copies equal but for the ordinal: the lower ordinal leads.
    auto three = makeMessage("c", 3, "same");
    auto five = three;
    five.ordinal = 5;
    five.metadataJSON = std::nullopt;
    EXPECT_EQ(mergedMessage(five, three), three);

    // Length counts user-perceived characters: one family emoji is shorter than "ab".
    auto emoji = makeMessage("c", 0, "\U0001F468\u200D\U0001F469\u200D\U0001F467");
    auto ab = makeMessage("c", 0, "ab");
    EXPECT_TRUE(isPreferredMessage(ab, emoji));

    // The later date leads; the merged date is the earlier one.
    auto early = makeMessage("c", 0, "same", 10);
    auto late = makeMessage("c", 0, "same", 20);
    late.sourceMessageID = "late";
    auto dated = mergedMessage(early, late);
    EXPECT_EQ(dated.sourceMessageID, "late");
    EXPECT_EQ(dated.createdAt, 10);
}

TEST(ImportBatchNormalizerTests, DuplicateMessagesKeepFirstSeenOrder) {
    auto a = makeMessage("c", 0, "a"), b = makeMessage("c", 1, "b");
    auto a2 = a;
    a2.text = "a, longer";
    auto result = deduplicatedMessages({a, b, a2});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].text, "a, longer");
    EXPECT_EQ(result[1], b);
}

TEST(ImportBatchNormalizerTests, ConversationPreferenceRules) {
    auto a = makeConversation("c", "i"), b = makeConversation("c", "i");
    b.title = "A title that is much longer";
    b.sourceFilePath = "/file";
    EXPECT_FALSE(isPreferredConversation(a, b));  // a source file path decides before the title
    a.confidence = 0.9;
    b.confidence = 0.5;
    EXPECT_TRUE(isPreferredConversation(a, b));  // confidence first
    a.confidence = b.confidence;
    a.messageCount = 4;
    EXPECT_TRUE(isPreferredConversation(a, b));  // then message count

    auto x = makeConversation("c", "i"), y = makeConversation("c", "i");
    y.updatedAt = x.updatedAt + 1;
    EXPECT_FALSE(isPreferredConversation(x, y));  // later update
    y.updatedAt = x.updatedAt;
    EXPECT_TRUE(isPreferredConversation(x, y));  // equal titles: the copy merged so far
}

TEST(ImportBatchNormalizerTests, ConversationCopiesMergeFieldByField) {
    auto first = makeConversation("c", "i", 100);
    first.isHidden = true;
    first.subtitle = " ";
    first.createdAt = 5;
    auto second = makeConversation("c", "i", 200);
    second.isWritable = true;
    second.isBeta = true;
    second.subtitle = "subtitle";
    second.confidence = 0.5;
    first.confidence = 0.8;
    second.createdAt = 1;

    auto merged = mergedConversation(first, second, {});
    EXPECT_EQ(merged.confidence, 0.8);
    EXPECT_TRUE(merged.isHidden);
    EXPECT_TRUE(merged.isWritable);
    EXPECT_TRUE(merged.isBeta);
    EXPECT_EQ(merged.subtitle, "subtitle");
    EXPECT_EQ(merged.createdAt, 1);
    EXPECT_EQ(merged.updatedAt, 200);
}

TEST(ImportBatchNormalizerTests, MessagesShapeCountPreviewAndDates) {
    auto conversation = makeConversation("c", "i", 100);
    conversation.createdAt = 50;
    conversation.lastMessagePreview = "adapter preview";
    // The last message in transcript order is ordinal 2 even though ordinal 1 is dated later.
    std::vector<MessageRecord> messages = {makeMessage("c", 0, "first", 40),
                                           makeMessage("c", 1, "middle", 500),
                                           makeMessage("c", 2, "the whole last text", 300)};
    auto merged = mergedConversation(conversation, conversation, messages);
    EXPECT_EQ(merged.messageCount, 3);
    EXPECT_EQ(merged.lastMessagePreview, "the whole last text");
    EXPECT_EQ(merged.createdAt, 40);
    EXPECT_EQ(merged.updatedAt, 300);

    conversation.messageCount = 10;
    EXPECT_EQ(mergedConversation(conversation, conversation, messages).messageCount, 10);

    // A blank last message gives the primary's preview, else the secondary's, else the blank text.
    messages.back().text = "  ";
    EXPECT_EQ(mergedConversation(conversation, conversation, messages).lastMessagePreview, "adapter preview");
    auto noPreview = conversation;
    noPreview.lastMessagePreview = std::nullopt;
    EXPECT_EQ(mergedConversation(noPreview, noPreview, messages).lastMessagePreview, "  ");
}

TEST(ImportBatchNormalizerTests, PiecesGiveTheLastTextToThePreviewWithoutACopy) {
    auto conversation = makeConversation("c", "i", 100);
    conversation.createdAt = 50;
    conversation.lastMessagePreview = "adapter preview";
    const auto first = makeMessage("c", 0, "first", 40);
    auto last = makeMessage("c", 1, std::string(1000, 'x'), 300);
    const char* const lastText = last.text.data();
    auto merged = mergedConversation(conversation, conversation, 2, &first, &last);
    EXPECT_EQ(merged.messageCount, 2);
    EXPECT_EQ(merged.createdAt, 40);
    EXPECT_EQ(merged.updatedAt, 300);
    ASSERT_TRUE(merged.lastMessagePreview);
    EXPECT_EQ(*merged.lastMessagePreview, std::string(1000, 'x'));
    EXPECT_EQ(merged.lastMessagePreview->data(), lastText);  // moved
    EXPECT_TRUE(last.text.empty());

    // A blank last text is not the preview: it stays with its message.
    last.text = "  ";
    merged = mergedConversation(conversation, conversation, 2, &first, &last);
    EXPECT_EQ(merged.lastMessagePreview, "adapter preview");
    EXPECT_EQ(last.text, "  ");
}

TEST(ImportBatchNormalizerTests, TranscriptOrderFallsBackToDateThenCodePointOrder) {
    auto nine = makeMessage("c", 0, "x", 5), ten = makeMessage("c", 0, "x", 5);
    nine.stableID = "c:message:9";
    ten.stableID = "c:message:10";
    EXPECT_TRUE(isEarlierMessage(ten, nine));
    EXPECT_FALSE(isEarlierMessage(nine, ten));
    EXPECT_FALSE(isEarlierMessage(ten, ten));
    EXPECT_TRUE(isEarlierMessage(makeMessage("c", -1, "x", 9), makeMessage("c", 0, "x", 1)));
    EXPECT_TRUE(isEarlierMessage(makeMessage("c", 0, "x", 1), makeMessage("c", 0, "x", 9)));
}

TEST(ImportBatchNormalizerTests, BatchWithSeveralConversationsRederivesEach) {
    auto installation = makeInstallation("i");
    auto a = makeConversation("a", "i");
    a.messageCount = 0;
    auto b = makeConversation("b", "i");
    b.messageCount = 10;
    auto a2 = a;
    a2.title = "Second copy";
    a2.sourceFilePath = "/second";
    std::vector<MessageRecord> messages;
    for (int i = 0; i < 3; ++i) {
        messages.push_back(makeMessage("a", i, "a" + std::to_string(i)));
        messages.push_back(makeMessage("b", i, "b" + std::to_string(i)));
    }
    messages.push_back(makeMessage("a", 0, "a0 longer copy"));

    auto batch = makeBatch(installation, {a, b, a2}, messages);
    batch.retainedConversationIDs = {"kept"};
    auto normalized = normalizedImportBatch(batch);
    ASSERT_EQ(normalized.conversations.size(), 2u);
    EXPECT_EQ(normalized.messages.size(), 6u);
    EXPECT_EQ(normalized.conversations[0].stableID, "a");
    // The first copy, merged with its three messages, leads by message count; the file path of the
    // second copy fills its gap.
    EXPECT_EQ(normalized.conversations[0].title, "Title of a");
    EXPECT_EQ(normalized.conversations[0].sourceFilePath, "/second");
    EXPECT_EQ(normalized.conversations[0].messageCount, 3);
    EXPECT_EQ(normalized.conversations[0].lastMessagePreview, "a2");
    EXPECT_EQ(normalized.conversations[1].messageCount, 10);
    EXPECT_EQ(normalized.retainedConversationIDs, batch.retainedConversationIDs);
}

}  // namespace
}  // namespace tolva::testing
